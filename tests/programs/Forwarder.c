/* Empty: the forwarder's whole content is the export table its .def file describes. */
typedef int ForwarderHasNoCode;

/* A 64-bit library with a real code section, which the host's 32-bit analyzer looks for at the PE32
   offset and so never finds. */
__declspec(dllexport) int Wide64Triple(int value)
{
    return value * 3;
}

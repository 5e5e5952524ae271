; The installer's and uninstaller's own texts, in each of its languages; the pages' standard texts come
; with the Modern UI's language files.

LangString StartHall ${LANG_ENGLISH} "Start the RevuvIrez game hall"
LangString StartHall ${LANG_SIMPCHINESE} "启动 RevuvIrez 游戏大厅"

LangString ShortcutFailed ${LANG_ENGLISH} "The Start-menu shortcut could not be made."
LangString ShortcutFailed ${LANG_SIMPCHINESE} "无法创建“开始”菜单快捷方式。"

LangString KeptFolders ${LANG_ENGLISH} "Kept, since they hold files that the installer did not install:"
LangString KeptFolders ${LANG_SIMPCHINESE} "以下文件夹中有不是安装程序安装的文件，已保留："

LangString RemoveLeftFolders ${LANG_ENGLISH} "These folders in the hall's folder hold files that the installer did not install, such as games you added. They are kept unless you choose Yes.$\r$\n$\r$\nRemove them too, with everything in them?$\r$\n"
LangString RemoveLeftFolders ${LANG_SIMPCHINESE} "游戏大厅文件夹中的以下文件夹里有不是安装程序安装的文件，例如您添加的游戏。除非您选择“是”，否则它们将被保留。$\r$\n$\r$\n是否将它们连同其中的所有内容一并删除？$\r$\n"

LangString ProgramFileFailed ${LANG_ENGLISH} "A file of the hall could not be written, perhaps because the hall is running. Close the hall and run the installer again."
LangString ProgramFileFailed ${LANG_SIMPCHINESE} "无法写入游戏大厅的文件，可能是因为游戏大厅正在运行。请关闭游戏大厅，然后重新运行安装程序。"

LangString FileNotRemoved ${LANG_ENGLISH} "A file of the hall could not be removed, perhaps because the hall is running. Close the hall and uninstall it again."
LangString FileNotRemoved ${LANG_SIMPCHINESE} "无法删除游戏大厅的文件，可能是因为游戏大厅正在运行。请关闭游戏大厅，然后重新卸载。"

; The installer's own texts, in each of its languages; the pages' standard texts come with the Modern
; UI's language files. Variables in a text are those of the place that shows it (RevuvIrezHall.nsi).

LangString StartHall ${LANG_ENGLISH} "Start the RevuvIrez game hall"
LangString StartHall ${LANG_SIMPCHINESE} "启动 RevuvIrez 游戏大厅"

LangString ShortcutFailed ${LANG_ENGLISH} "The Start-menu shortcut could not be made."
LangString ShortcutFailed ${LANG_SIMPCHINESE} "无法创建“开始”菜单快捷方式。"

LangString FolderTooLong ${LANG_ENGLISH} "The folder $INSTDIR has $1 characters. The hall's files must stay within the system's limit on the length of a path, so its folder may have at most ${LONGEST_FOLDER}. Choose a shorter folder."
LangString FolderTooLong ${LANG_SIMPCHINESE} "文件夹 $INSTDIR 的路径有 $1 个字符。游戏大厅的文件路径不能超过系统的长度限制，因此其文件夹路径最多只能有 ${LONGEST_FOLDER} 个字符。请选择一个较短的文件夹。"

LangString OtherFolder ${LANG_ENGLISH} "${PRODUCT} is already installed in $RegisteredHall. A user has one hall, which is repaired or upgraded in its own folder.$\r$\n$\r$\nInstall into $RegisteredHall instead?"
LangString OtherFolder ${LANG_SIMPCHINESE} "${PRODUCT} 已安装在 $RegisteredHall。每位用户只有一个游戏大厅，只能在其原来的文件夹中修复或升级。$\r$\n$\r$\n是否改为安装到 $RegisteredHall？"

LangString Downgrade ${LANG_ENGLISH} "A newer version of ${PRODUCT}, $R2, is installed in $INSTDIR. Replace it with this older version, ${VERSION}?"
LangString Downgrade ${LANG_SIMPCHINESE} "$INSTDIR 中已安装较新版本的 ${PRODUCT}（$R2）。是否用这个较旧的版本（${VERSION}）替换它？"

LangString FolderHoldsHallFile ${LANG_ENGLISH} "The folder $INSTDIR holds no ${PRODUCT}, but it holds $1, which has the name of one of the hall's files. The installer replaces nothing of yours: choose another folder."
LangString FolderHoldsHallFile ${LANG_SIMPCHINESE} "文件夹 $INSTDIR 中没有 ${PRODUCT}，但其中的 $1 与游戏大厅的某个文件同名。安装程序不会替换您的任何文件：请选择另一个文件夹。"

LangString FolderNotEmpty ${LANG_ENGLISH} "The folder $INSTDIR is not empty and holds no ${PRODUCT}. The hall's files would go in beside what is there, which the hall's uninstaller would leave as it is:"
LangString FolderNotEmpty ${LANG_SIMPCHINESE} "文件夹 $INSTDIR 不是空的，其中也没有 ${PRODUCT}。游戏大厅的文件将与其中已有的内容放在一起，卸载程序不会改动这些内容："

LangString InstallBeside ${LANG_ENGLISH} "Install into this folder all the same?"
LangString InstallBeside ${LANG_SIMPCHINESE} "仍然安装到这个文件夹吗？"

LangString FileInUse ${LANG_ENGLISH} "In use: $InUse"
LangString FileInUse ${LANG_SIMPCHINESE} "正在使用：$InUse"

LangString HallInUse ${LANG_ENGLISH} "${PRODUCT} in $INSTDIR is in use: its file $InUse cannot be replaced, most likely because the hall is running. Close the hall, then choose Retry. Cancel leaves the hall as it is."
LangString HallInUse ${LANG_SIMPCHINESE} "$INSTDIR 中的 ${PRODUCT} 正在使用：无法替换其文件 $InUse，很可能是因为游戏大厅正在运行。请关闭游戏大厅，然后选择“重试”。选择“取消”则游戏大厅保持原样。"

LangString NotWritten ${LANG_ENGLISH} "The hall's file $Failed could not be written. Nothing was changed: $INSTDIR is as it was."
LangString NotWritten ${LANG_SIMPCHINESE} "无法写入游戏大厅的文件 $Failed。没有做任何更改：$INSTDIR 保持原样。"

LangString NoSpace ${LANG_ENGLISH} "There is not enough free space for the hall in $INSTDIR: it needs ${INSTALLED_KB} KB. Nothing was changed."
LangString NoSpace ${LANG_SIMPCHINESE} "$INSTDIR 所在的磁盘空间不足：游戏大厅需要 ${INSTALLED_KB} KB。没有做任何更改。"

LangString NotPutBack ${LANG_ENGLISH} "$R7 could not be put back; the hall's earlier files are kept in $Old."
LangString NotPutBack ${LANG_SIMPCHINESE} "无法恢复 $R7；游戏大厅原来的文件保存在 $Old 中。"

; The uninstaller's own texts, in each of its languages. Variables in a text are those of the place that
; shows it (Uninstall.nsi).

LangString UninstallCaption ${LANG_ENGLISH} "${PRODUCT} Uninstall"
LangString UninstallCaption ${LANG_SIMPCHINESE} "${PRODUCT} 卸载"

LangString UninstallTitle ${LANG_ENGLISH} "Remove ${PRODUCT}"
LangString UninstallTitle ${LANG_SIMPCHINESE} "删除 ${PRODUCT}"

LangString UninstallWelcome ${LANG_ENGLISH} "This removes ${PRODUCT} from $INSTDIR: the files that its installers wrote and the logs that the hall wrote. Anything else in the folder, such as a game you added, stays as it is.$\r$\n$\r$\nClose the hall before you go on."
LangString UninstallWelcome ${LANG_SIMPCHINESE} "这将从 $INSTDIR 中删除 ${PRODUCT}：安装程序写入的文件和游戏大厅写入的日志。文件夹中的其他内容（例如您添加的游戏）将保持原样。$\r$\n$\r$\n请先关闭游戏大厅，然后继续。"

LangString Uninstalling ${LANG_ENGLISH} "Removing"
LangString Uninstalling ${LANG_SIMPCHINESE} "正在删除"
LangString UninstallingSubtext ${LANG_ENGLISH} "${PRODUCT} is being removed."
LangString UninstallingSubtext ${LANG_SIMPCHINESE} "正在删除 ${PRODUCT}。"
LangString Uninstalled ${LANG_ENGLISH} "${PRODUCT} has been removed"
LangString Uninstalled ${LANG_SIMPCHINESE} "${PRODUCT} 已删除"
LangString UninstalledSubtext ${LANG_ENGLISH} "The hall's files are gone."
LangString UninstalledSubtext ${LANG_SIMPCHINESE} "游戏大厅的文件已删除。"
LangString NotUninstalled ${LANG_ENGLISH} "${PRODUCT} has not been removed"
LangString NotUninstalled ${LANG_SIMPCHINESE} "${PRODUCT} 未被删除"
LangString NotUninstalledSubtext ${LANG_ENGLISH} "The hall is as it was."
LangString NotUninstalledSubtext ${LANG_SIMPCHINESE} "游戏大厅保持原样。"

LangString NoRecord ${LANG_ENGLISH} "The folder $INSTDIR holds no record of what the hall's installers wrote (${RECORD}), so nothing in it is removed."
LangString NoRecord ${LANG_SIMPCHINESE} "文件夹 $INSTDIR 中没有游戏大厅安装程序写入内容的记录（${RECORD}），因此不会删除其中的任何内容。"

LangString FileInUse ${LANG_ENGLISH} "In use: $InUse"
LangString FileInUse ${LANG_SIMPCHINESE} "正在使用：$InUse"

LangString HallInUse ${LANG_ENGLISH} "${PRODUCT} in $INSTDIR is in use: its file $InUse cannot be removed, most likely because the hall is running. Close the hall, then choose Retry. Cancel leaves the hall as it is."
LangString HallInUse ${LANG_SIMPCHINESE} "$INSTDIR 中的 ${PRODUCT} 正在使用：无法删除其文件 $InUse，很可能是因为游戏大厅正在运行。请关闭游戏大厅，然后选择“重试”。选择“取消”则游戏大厅保持原样。"

LangString NotRemoved ${LANG_ENGLISH} "The hall's file $Failed could not be removed. Nothing was removed: $INSTDIR is as it was."
LangString NotRemoved ${LANG_SIMPCHINESE} "无法删除游戏大厅的文件 $Failed。没有删除任何内容：$INSTDIR 保持原样。"

LangString RemovedAll ${LANG_ENGLISH} "${PRODUCT} has been removed from $INSTDIR, and the folder with it."
LangString RemovedAll ${LANG_SIMPCHINESE} "${PRODUCT} 及其文件夹 $INSTDIR 已删除。"

LangString KeptFiles ${LANG_ENGLISH} "${PRODUCT} has been removed. These were not written by its installers and are kept in $INSTDIR:"
LangString KeptFiles ${LANG_SIMPCHINESE} "${PRODUCT} 已删除。以下内容不是其安装程序写入的，保留在 $INSTDIR 中："

LangString NoCopy ${LANG_ENGLISH} "The uninstaller could not start its copy in $TEMP, from which it removes the hall. Nothing was removed."
LangString NoCopy ${LANG_SIMPCHINESE} "卸载程序无法在 $TEMP 中启动其副本（卸载程序从副本中删除游戏大厅）。没有删除任何内容。"

; The hall's uninstaller, Uninstall.exe in the hall's folder: a program of its own, which the installer
; installs as one of the hall's files. It removes what the record (Common.nsh: RECORD) lists, which is
; what the hall's installers wrote, and the logs that the hall wrote itself; anything else in the folder
; is the user's, stays byte for byte and is named on the last page.
;
; The system keeps a running program's file, so the uninstaller works from a copy: started in the hall's
; folder, it copies itself into a folder of its own below %TEMP%, starts the copy with the hall's folder
; (/HALL=) and its own process id (/WAITFOR=), and waits. The copy shows the pages and does the work.
; When it fails or is cancelled, it ends with its exit code, which the first process takes as its own,
; removing the copy. When it succeeds, it signals the first process, which ends with exit code 0; the
; copy then waits for that end, removes the hall's Uninstall.exe and folder, and leaves its own file and
; folder to the system to delete at the next restart. So the first process's exit code is the uninstall's
; result (the README has the table), with no _?= needed.
;
; A removal is all or nothing: first every file to remove must be removable (a running hall holds its
; program and its libraries), then each is set aside in a folder beside them, and only once all are set
; aside are they deleted; should one fail, those already set aside are put back.
; installer/BuildInstaller.cmake runs makensis on this script with these defines:
;   VERSION, VERSION4  the hall's version, as for the installer
;   OUTFILE            the uninstaller to write
;   SIGN_COMMAND       (optional) a command that signs the file %1 in place
!include "Common.nsh"

Caption "$(UninstallCaption)"
ShowInstDetails show
; The folder is the one the uninstaller lies in, or the copy's /HALL= (.onInit); a /D= changes nothing.
InstallDir "$EXEDIR"

Var Old
; The copy of the record that the uninstaller works from, in its plug-ins folder.
Var Record
Var InUse
Var Failed
; The last page's text: what was removed and what was kept.
Var Kept
Var KeptCount
; In the copy: the first process, which it signals once the hall is removed, and whose end it awaits.
Var FirstProcess
Var FirstProcessId

!define MUI_WELCOMEPAGE_TITLE "$(UninstallTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(UninstallWelcome)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "$(Uninstalling)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UninstallingSubtext)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(Uninstalled)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(UninstalledSubtext)"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "$(NotUninstalled)"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$(NotUninstalledSubtext)"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(Uninstalled)"
!define MUI_FINISHPAGE_TEXT "$Kept"
!insertmacro MUI_PAGE_FINISH

!include "Languages.nsh"
!include "UninstallTexts.nsh"

!insertmacro RevuvIrezCanReplaceFunction ""
!insertmacro RevuvIrezIsBelowHallFunction

; The first process: hands the work to a copy of itself in a folder of its own below %TEMP% and ends
; with the copy's result.
Function HandOver
    StrCpy $INSTDIR $EXEDIR
    GetTempFileName $R2
    Delete $R2
    CreateDirectory $R2
    ClearErrors
    CopyFiles /SILENT "$EXEPATH" "$R2\${UNINSTALLER}"
    ${If} ${Errors}
        RMDir /r $R2
        MessageBox MB_OK|MB_ICONSTOP "$(NoCopy)" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Quit
    ${EndIf}
    System::Call 'kernel32::GetCurrentProcessId() i .r3'
    ; Signalled by the copy once the hall is removed (manual reset, not signalled).
    System::Call 'kernel32::CreateEventW(p 0, i 1, i 0, w "Local\RevuvIrezUninstall.$3") p .r4'
    StrCpy $5 ""
    ${If} ${Silent}
        StrCpy $5 "/S "
    ${EndIf}
    StrCpy $6 '"$R2\${UNINSTALLER}" $5/WAITFOR=$3 /HALL="$INSTDIR"'
    System::Alloc 68
    Pop $7
    System::Call '*$7(i 68)'
    System::Alloc 16
    Pop $8
    System::Call 'kernel32::CreateProcessW(p 0, w r6, p 0, p 0, i 0, i 0, p 0, w R2, p r7, p r8) i .r9'
    System::Call '*$8(p .r0, p .r1)'
    System::Free $7
    System::Free $8
    ${If} $9 == 0
    ${OrIf} $4 P= 0
        RMDir /r $R2
        MessageBox MB_OK|MB_ICONSTOP "$(NoCopy)" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Quit
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
    ; WAIT_OBJECT_0 + 1: the hall is removed; WAIT_OBJECT_0: the copy ended first, with its result.
    System::Call '*(p r0, p r4) p .r2'
    System::Call 'kernel32::WaitForMultipleObjects(i 2, p r2, i 0, i -1) i .r5'
    System::Free $2
    ${If} $5 == 1
        StrCpy $6 ${EXIT_DONE}
    ${Else}
        StrCpy $6 ${EXIT_FAILED}
        System::Call 'kernel32::GetExitCodeProcess(p r0, *i .r6)'
        RMDir /r $R2
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    System::Call 'kernel32::CloseHandle(p r4)'
    SetErrorLevel $6
    Quit
FunctionEnd

Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/HALL=" $R1
    ${If} ${Errors}
        Call HandOver
    ${EndIf}
    StrCpy $INSTDIR $R1
    ${GetOptions} $R0 "/WAITFOR=" $FirstProcessId
    ; SYNCHRONIZE: opened now, while the first process waits, so that its id names no other process.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i $FirstProcessId) p .s'
    Pop $FirstProcess
    ${IfNot} ${FileExists} "$INSTDIR\${RECORD}"
        MessageBox MB_OK|MB_ICONSTOP "$(NoRecord)" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Quit
    ${EndIf}
    InitPluginsDir
    StrCpy $Record "$PLUGINSDIR\record.lst"
    CopyFiles /SILENT "$INSTDIR\${RECORD}" "$Record"
FunctionEnd

; Calls the function at $R9 with $0 set to each file that the record lists (relative to the hall),
; then to the record itself. The function may use $0 to $4.
Function ForEachRecorded
    Push $5
    Push $6
    Push $7
    ClearErrors
    FileOpen $5 "$Record" r
    ${IfNot} ${Errors}
        ${Do}
            FileRead $5 $6
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $6 $6
            StrCpy $7 $6 2
            StrCpy $0 $6 "" 2
            ; The uninstaller's own file goes last, in its own way (see the section).
            ${If} $7 == "P "
            ${OrIf} $7 == "S "
                Call IsBelowHall
                ${If} $0 != "${UNINSTALLER}"
                ${AndIf} $1 == 1
                    Call $R9
                ${EndIf}
            ${EndIf}
        ${Loop}
        FileClose $5
    ${EndIf}
    StrCpy $0 "${RECORD}"
    Call $R9
    Pop $7
    Pop $6
    Pop $5
FunctionEnd

Function CheckRemovable
    ${If} $InUse == ""
        Push $0
        StrCpy $0 "$INSTDIR\$0"
        Call CanReplace
        Pop $0
        ${If} $1 != ""
            StrCpy $InUse $0
        ${EndIf}
    ${EndIf}
FunctionEnd

; Sets the file $0 aside into $Old; $Failed names the first that cannot be.
Function SetAside
    ${If} $Failed == ""
    ${AndIf} ${FileExists} "$INSTDIR\$0"
        ${GetParent} "$Old\$0" $1
        CreateDirectory "$1"
        ClearErrors
        Rename "$INSTDIR\$0" "$Old\$0"
        ${If} ${Errors}
            StrCpy $Failed $0
        ${EndIf}
    ${EndIf}
FunctionEnd

; Puts the file $0 back from $Old, where it was set aside.
Function PutBack
    ${If} ${FileExists} "$Old\$0"
        ${GetParent} "$INSTDIR\$0" $1
        CreateDirectory "$1"
        Rename "$Old\$0" "$INSTDIR\$0"
    ${EndIf}
FunctionEnd

; Removes the folders of the file $0 that are left empty, from its own up to the hall's.
Function RemoveEmptyFolders
    ${GetParent} "$INSTDIR\$0" $1
    ${DoWhile} $1 != $INSTDIR
        ${If} $1 == ""
            ${Break}
        ${EndIf}
        ; RemoveDirectoryW: it removes a folder only when it is empty.
        System::Call 'kernel32::RemoveDirectoryW(w r1)'
        ${GetParent} $1 $1
    ${Loop}
FunctionEnd

; Calls the function at $R9 with $0 set to each of the hall's logs (relative to the hall) in FOLDER.
!macro ForEachLog FOLDER
    FindFirst $5 $6 "${FOLDER}\${HALL_LOGS}\${HALL_LOG_PATTERN}"
    ${DoWhile} $6 != ""
        StrCpy $0 "${HALL_LOGS}\$6"
        Call $R9
        FindNext $5 $6
    ${Loop}
    FindClose $5
!macroend

; Everything that is left in the hall's folder, its files and its empty folders, one path a line, into
; $Kept.
Function ListKept
    StrCpy $Kept ""
    StrCpy $KeptCount 0
    ${Locate} "$INSTDIR" "/L=FDE /M=*" "KeptEntry"
FunctionEnd
Function KeptEntry
    ; Locate gives the full path in $R9.
    StrLen $0 "$INSTDIR\"
    StrCpy $1 $R9 "" $0
    ${If} $1 != "${UNINSTALLER}"
        IntOp $KeptCount $KeptCount + 1
        ${If} $KeptCount <= 20
            StrCpy $Kept "$Kept$\r$\n    $1"
        ${ElseIf} $KeptCount == 21
            StrCpy $Kept "$Kept$\r$\n    ..."
        ${EndIf}
    ${EndIf}
    Push 0
FunctionEnd

!macro Fail CODE TEXT
    DetailPrint "${TEXT}"
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel ${CODE}
    Abort
!macroend

Section "Remove"
    SetShellVarContext current
    SetOutPath "$TEMP"
    StrCpy $Old "$INSTDIR\${STAGE_OLD}"

    ; Every file to remove must be removable before any is removed.
    ${Do}
        StrCpy $InUse ""
        GetFunctionAddress $R9 CheckRemovable
        Call ForEachRecorded
        !insertmacro ForEachLog "$INSTDIR"
        ${If} $InUse == ""
            ${Break}
        ${EndIf}
        DetailPrint "$(FileInUse)"
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(HallInUse)" /SD IDCANCEL IDRETRY again
        SetErrorLevel ${EXIT_IN_USE}
        Abort
        again:
    ${Loop}

    ; What an installer that was stopped left is the hall's too.
    Delete "$Old"
    Delete "$INSTDIR\${STAGE_NEW}"
    RMDir /r "$Old"
    RMDir /r "$INSTDIR\${STAGE_NEW}"
    StrCpy $Failed ""
    ${If} ${FileExists} "$Old"
        StrCpy $Failed "${STAGE_OLD}"
    ${EndIf}
    GetFunctionAddress $R9 SetAside
    Call ForEachRecorded
    ; A log is set aside from the first match each time, since each leaves the folder being listed.
    ${Do}
        ${If} $Failed != ""
            ${Break}
        ${EndIf}
        FindFirst $5 $6 "$INSTDIR\${HALL_LOGS}\${HALL_LOG_PATTERN}"
        FindClose $5
        ${If} $6 == ""
            ${Break}
        ${EndIf}
        StrCpy $0 "${HALL_LOGS}\$6"
        Call SetAside
    ${Loop}
    ${If} $Failed != ""
        GetFunctionAddress $R9 PutBack
        Call ForEachRecorded
        !insertmacro ForEachLog "$Old"
        !insertmacro Fail ${EXIT_FAILED} "$(NotRemoved)"
    ${EndIf}
    RMDir /r "$Old"
    GetFunctionAddress $R9 RemoveEmptyFolders
    Call ForEachRecorded
    StrCpy $0 "${HALL_LOGS}\log"
    Call RemoveEmptyFolders

    ; The shortcut and the entry are this hall's only when the entry names this folder.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
    ${OrIf} $0 == "$INSTDIR\"
        Delete "${SHORTCUT}"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}

    Call ListKept
    ${If} $Kept == ""
        StrCpy $Kept "$(RemovedAll)"
    ${Else}
        DetailPrint "$(KeptFiles)$Kept"
        StrCpy $Kept "$(KeptFiles)$Kept"
    ${EndIf}

    ; The hall is removed: the first process ends with that result, and its file, the hall's
    ; Uninstall.exe, can go once it has ended. This copy's own file and folder go at the next restart.
    System::Call 'kernel32::OpenEventW(i 0x00100002, i 0, w "Local\RevuvIrezUninstall.$FirstProcessId") p .r1'
    ${If} $1 P<> 0
        System::Call 'kernel32::SetEvent(p r1)'
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    ${If} $FirstProcess P<> 0
        System::Call 'kernel32::WaitForSingleObject(p $FirstProcess, i 30000)'
        System::Call 'kernel32::CloseHandle(p $FirstProcess)'
    ${EndIf}
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
    SetErrorLevel ${EXIT_DONE}
SectionEnd

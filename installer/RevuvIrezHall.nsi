; The hall's installer: installs the sealed, stripped install tree for the user who runs it, without
; elevation, into %LOCALAPPDATA%\Programs\RevuvIrez (or the folder the user picks, or /D=), with a
; Start-menu shortcut and an uninstaller registered under the user's Uninstall key. Run again over an
; installed hall it repairs or upgrades it: every program file is written anew, the user's settings only
; where they are missing, but for the two that list the games (config.ini and AuxClientData.ini), which
; are merged with the user's (RevuvIrezSettingsMerge.exe), so that an upgrade's new games are configured
; and every value of the user's stays. installer/BuildInstaller.cmake runs makensis on this script with
; these defines:
;   VERSION           the hall's version as configured (REVUVIREZ_VERSION)
;   VERSION4          the same in four numbers, for the version resources and the record
;   FILES             the file list generated from the install tree (installer/BuildInstaller.cmake)
;   UNINSTALLER_FILE  the uninstaller, built from installer/Uninstall.nsi
;   SETTINGS_MERGE_FILE  the settings merge (installer/RevuvIrezSettingsMerge.cpp), which runs from
;                     the installer's temporary folder and is not installed
;   OUTFILE           the installer to write
;   SIGN_COMMAND      (optional) a command that signs the file %1 in place; run on the installer when
;                     makensis has written it
;
; A change is all or nothing. Before anything is written, every file that the change replaces must be
; replaceable (a running hall holds its program and its libraries); otherwise nothing is changed. Then
; every new file is written into a staging folder beside the hall's files, and only once all are there
; does each take its place, by a rename, the file it replaces set aside; the manifests go last, since a
; hall with new manifests and old libraries is the one that reports itself damaged. Should a rename fail,
; the files already in place are put back, so the hall is the old one or the new one, byte for byte.
;
; What the installers wrote is kept in the record (Common.nsh: RECORD) in the hall's folder: every
; program file, and each settings file that an installer created because there was none. The
; uninstaller removes only those and the hall's own logs; anything else in the folder is the user's.
;
; A user has one hall. Its Start-menu shortcut, its taskbar identity and the per-user folders of its
; trust log and crash reports are one for each user, so a second hall beside it would share them and
; leave one of the two without a shortcut or an uninstaller that can be found. An installer that finds
; a hall installed in another folder offers to install into that one; a silent one refuses.
!include "Common.nsh"
!include WordFunc.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

; The host's taskbar identity (app/TaskbarIdentity.h), which the shortcut carries so that the Start menu
; and the taskbar group the running hall with it.
!define APP_USER_MODEL_ID "Brannick.RevuvIrez.1"
; The settings merge's name in the installer's temporary folder.
!define SETTINGS_MERGE "RevuvIrezSettingsMerge.exe"
; Where the host appends its trust log (it creates no folders of its own).
!define TRUST_LOG_DIR "$APPDATA\Brannick\RevuvIrez"

!include "${FILES}"

InstallDir "$LOCALAPPDATA\Programs\RevuvIrez"
; An installed hall's folder is the default of the next installer, an upgrade's among them.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${HOST}"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartHall)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!include "Languages.nsh"
!include "Texts.nsh"

Var AllowDowngrade
; The folder of the hall that the user's Uninstall entry names, when a hall is there; otherwise empty.
Var RegisteredHall
Var Stage
Var Old
; The first file that cannot be replaced, and the first whose change failed.
Var InUse
Var Failed
; Whether this run made the hall's folder.
Var MadeFolder
; How each of the installer's own files was changed (see CommitStep).
Var DoneUninstaller
Var DoneRecord

!insertmacro RevuvIrezCanReplaceFunction ""
!insertmacro RevuvIrezIsBelowHallFunction

; $0 as a full path without a trailing backslash (a drive's root keeps its own).
Function FullFolder
    Push $1
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
    ${If} $2 > 0
        StrCpy $0 $1
    ${EndIf}
    ${Do}
        StrCpy $1 $0 1 -1
        ${If} $1 != "\"
        ${OrIf} $0 == ""
            ${Break}
        ${EndIf}
        StrCpy $1 $0 1 -2
        ${If} $1 == ":"
            ${Break}
        ${EndIf}
        StrCpy $0 $0 -1
    ${Loop}
    Pop $1
FunctionEnd

; The version in the record of the folder $0 (four numbers), into $1; empty when there is none.
Function RecordedVersion
    Push $2
    Push $3
    StrCpy $1 ""
    ClearErrors
    FileOpen $2 "$0\${RECORD}" r
    ${IfNot} ${Errors}
        ${Do}
            FileRead $2 $3
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $3 $3
            StrCpy $1 $3 2
            ${If} $1 == "V "
                StrCpy $1 $3 "" 2
                ${Break}
            ${EndIf}
            StrCpy $1 ""
        ${Loop}
        FileClose $2
    ${EndIf}
    Pop $3
    Pop $2
FunctionEnd

; Whether the folder FOLDER holds a hall: its host, or a record with a version where the host is gone
; (a hall that the installer repairs). RESULT is 1 when it does. Uses $0 and $1.
!macro IsHall FOLDER RESULT
    StrCpy $0 "${FOLDER}"
    Call RecordedVersion
    ${If} ${FileExists} "$0\${HOST}"
    ${OrIf} $1 != ""
        StrCpy ${RESULT} 1
    ${Else}
        StrCpy ${RESULT} ""
    ${EndIf}
!macroend

; A file of the hall already in the folder (a folder that holds no hall): its name into $1.
!macro ConflictStep RELATIVE DIR KIND INDEX
    ${If} $1 == ""
    ${AndIf} ${FileExists} "$INSTDIR\${RELATIVE}"
        StrCpy $1 "${RELATIVE}"
    ${EndIf}
!macroend

; The names in the folder $INSTDIR, one a line after four blanks, at most ten, into $1.
Function FolderEntries
    Push $2
    Push $3
    Push $4
    StrCpy $1 ""
    StrCpy $4 0
    FindFirst $2 $3 "$INSTDIR\*"
    ${DoWhile} $3 != ""
        ${If} $3 != "."
        ${AndIf} $3 != ".."
            IntOp $4 $4 + 1
            ${If} $4 <= 10
                StrCpy $1 "$1$\r$\n    $3"
            ${ElseIf} $4 == 11
                StrCpy $1 "$1$\r$\n    ..."
            ${EndIf}
        ${EndIf}
        FindNext $2 $3
    ${Loop}
    FindClose $2
    Pop $4
    Pop $3
    Pop $2
FunctionEnd

; Whether the hall can be installed into $INSTDIR: $R1 is 0 when it can, and otherwise the exit code of
; the refusal. Asks the user where a choice is theirs; a silent install takes each question's refusal.
; $INSTDIR may change to the folder of the installed hall, when the user chooses that.
Function CheckFolder
    StrCpy $0 $INSTDIR
    Call FullFolder
    StrCpy $INSTDIR $0
    StrLen $1 $INSTDIR
    ${If} $1 > ${LONGEST_FOLDER}
        MessageBox MB_OK|MB_ICONSTOP "$(FolderTooLong)" /SD IDOK
        StrCpy $R1 ${EXIT_TOO_LONG}
        Return
    ${EndIf}
    ${If} $RegisteredHall != ""
    ${AndIf} $RegisteredHall != $INSTDIR
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(OtherFolder)" /SD IDNO IDYES installed
        StrCpy $R1 ${EXIT_OTHER_FOLDER}
        Return
        installed:
        StrCpy $INSTDIR $RegisteredHall
    ${EndIf}

    !insertmacro IsHall $INSTDIR $1
    ${If} $1 != ""
        ; An installed version newer than this one is replaced only when the user agrees.
        StrCpy $0 $INSTDIR
        Call RecordedVersion
        ${If} $1 == ""
        ${AndIf} $INSTDIR == $RegisteredHall
            ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
        ${EndIf}
        ${If} $1 != ""
            ${VersionCompare} $1 ${VERSION4} $2
            ${If} $2 == 1
            ${AndIf} $AllowDowngrade == ""
                StrCpy $R2 $1
                MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(Downgrade)" /SD IDNO IDYES older
                StrCpy $R1 ${EXIT_DOWNGRADE}
                Return
                older:
            ${EndIf}
        ${EndIf}
    ${ElseIf} ${FileExists} "$INSTDIR\*"
        ; A folder of the user's: the hall goes in only beside what is there, never over it.
        StrCpy $1 ""
        !insertmacro RevuvIrezForEachFile ConflictStep
        !insertmacro RevuvIrezForEachManifest ConflictStep
        !insertmacro ConflictStep "${UNINSTALLER}" "" program ""
        !insertmacro ConflictStep "${RECORD}" "" program ""
        !insertmacro ConflictStep "${STAGE_NEW}" "" program ""
        !insertmacro ConflictStep "${STAGE_OLD}" "" program ""
        ${If} $1 != ""
            MessageBox MB_OK|MB_ICONSTOP "$(FolderHoldsHallFile)" /SD IDOK
            StrCpy $R1 ${EXIT_NOT_EMPTY}
            Return
        ${EndIf}
        Call FolderEntries
        ${If} $1 != ""
            MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(FolderNotEmpty)$1$\r$\n$\r$\n$(InstallBeside)" /SD IDNO IDYES beside
            StrCpy $R1 ${EXIT_NOT_EMPTY}
            Return
            beside:
        ${EndIf}
    ${EndIf}
    StrCpy $R1 ${EXIT_DONE}
FunctionEnd

Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLOWDOWNGRADE" $1
    ${IfNot} ${Errors}
        StrCpy $AllowDowngrade 1
    ${EndIf}
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        Call FullFolder
        !insertmacro IsHall $0 $1
        ${If} $1 != ""
            StrCpy $RegisteredHall $0
        ${EndIf}
    ${EndIf}
    ${If} ${Silent}
        Call CheckFolder
        ${If} $R1 <> ${EXIT_DONE}
            SetErrorLevel $R1
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Function FolderPageLeave
    Call CheckFolder
    ${If} $R1 <> ${EXIT_DONE}
        Abort
    ${EndIf}
    ; The page takes the folder from its field once this function returns: the field gets the folder
    ; that the checks settled on (the installed hall's, when the user chose it).
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $0 $0 1019
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$INSTDIR"
FunctionEnd

; The first file that the change would replace and cannot, into $InUse.
!macro InUseStep RELATIVE DIR KIND INDEX
    ${If} "${KIND}" != settings
    ${AndIf} $InUse == ""
        StrCpy $0 "$INSTDIR\${RELATIVE}"
        Call CanReplace
        ${If} $1 != ""
            StrCpy $InUse "${RELATIVE}"
        ${EndIf}
    ${EndIf}
!macroend

; Waits, with the user, until every file that the change replaces can be replaced; a silent install
; (or a user who cancels) ends with "in use", having changed nothing.
Function WaitUntilReplaceable
    ${Do}
        StrCpy $InUse ""
        !insertmacro RevuvIrezForEachFile InUseStep
        !insertmacro RevuvIrezForEachManifest InUseStep
        !insertmacro InUseStep "${UNINSTALLER}" "" program ""
        !insertmacro InUseStep "${RECORD}" "" program ""
        ${If} $InUse == ""
            Return
        ${EndIf}
        DetailPrint "$(FileInUse)"
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(HallInUse)" /SD IDCANCEL IDRETRY again
        SetErrorLevel ${EXIT_IN_USE}
        Abort
        again:
    ${Loop}
FunctionEnd

; Whether the old record lists the line $R5: $R6 is 1 when it does.
Function OldRecordHas
    Push $2
    Push $3
    StrCpy $R6 ""
    ClearErrors
    FileOpen $2 "$INSTDIR\${RECORD}" r
    ${IfNot} ${Errors}
        ${Do}
            FileRead $2 $3
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $3 $3
            ${If} $3 == $R5
                StrCpy $R6 1
                ${Break}
            ${EndIf}
        ${Loop}
        FileClose $2
    ${EndIf}
    Pop $3
    Pop $2
FunctionEnd

; The record's line of a file of this version.
!macro RecordStep RELATIVE DIR KIND INDEX
    ${If} "${KIND}" != settings
    ${AndIf} "${KIND}" != merged
        FileWrite $R0 "P ${RELATIVE}$\r$\n"
    ${Else}
        StrCpy $R5 "S ${RELATIVE}"
        Call OldRecordHas
        ${IfNot} ${FileExists} "$INSTDIR\${RELATIVE}"
        ${OrIf} $R6 == 1
            FileWrite $R0 "S ${RELATIVE}$\r$\n"
        ${EndIf}
    ${EndIf}
!macroend
!macro ListedStep RELATIVE DIR KIND INDEX
    ${If} $R4 == "${RELATIVE}"
        StrCpy $R6 1
    ${EndIf}
!macroend

; Writes the new record into the staging folder: this version's files, each settings file that this
; run creates or that an earlier one created, and the files that an earlier version wrote and this one
; no longer has, while they are there.
Function WriteRecord
    ClearErrors
    FileOpen $R0 "$Stage\${RECORD}" w
    ${If} ${Errors}
        Return
    ${EndIf}
    FileWrite $R0 "; What the installers of ${PRODUCT} wrote into this folder, which its uninstaller removes: V the$\r$\n"
    FileWrite $R0 "; version, P a program file, S a settings file that was not there before. Anything else is yours.$\r$\n"
    FileWrite $R0 "V ${VERSION4}$\r$\n"
    !insertmacro RevuvIrezForEachFile RecordStep
    !insertmacro RevuvIrezForEachManifest RecordStep
    ClearErrors
    FileOpen $2 "$INSTDIR\${RECORD}" r
    ${IfNot} ${Errors}
        ${Do}
            FileRead $2 $3
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $3 $3
            StrCpy $R3 $3 2
            StrCpy $R4 $3 "" 2
            StrCpy $0 $R4
            Call IsBelowHall
            ${If} $1 != 1
                ; Not a file of the hall's: dropped from the record.
            ${ElseIf} $R3 == "P "
            ${OrIf} $R3 == "S "
                StrCpy $R6 ""
                !insertmacro RevuvIrezForEachFile ListedStep
                !insertmacro RevuvIrezForEachManifest ListedStep
                ${If} $R6 == ""
                ${AndIf} ${FileExists} "$INSTDIR\$R4"
                    FileWrite $R0 "$3$\r$\n"
                ${EndIf}
            ${EndIf}
        ${Loop}
        FileClose $2
    ${EndIf}
    ClearErrors
    FileClose $R0
FunctionEnd

; Puts one staged file in its place: the file there is set aside into $Old first. A settings file takes
; its place only where there is none; a merged one, staged as the merge of the user's file, always does.
; $Done<INDEX> says what was done, for RollBack: "moved" (the old one set aside), "placed" (the new one in
; its place), or both.
!macro CommitStep RELATIVE DIR KIND INDEX
    ${If} $Failed == ""
        StrCpy $Done${INDEX} ""
        ${If} "${KIND}" == settings
        ${AndIf} ${FileExists} "$INSTDIR\${RELATIVE}"
            ; The user's: kept as it is.
        ${Else}
            ${If} ${FileExists} "$INSTDIR\${RELATIVE}"
                CreateDirectory "$Old\${DIR}"
                ClearErrors
                Rename "$INSTDIR\${RELATIVE}" "$Old\${RELATIVE}"
                ${If} ${Errors}
                    StrCpy $Failed "${RELATIVE}"
                ${Else}
                    StrCpy $Done${INDEX} moved
                ${EndIf}
            ${EndIf}
            ${If} $Failed == ""
                CreateDirectory "$INSTDIR\${DIR}"
                ClearErrors
                Rename "$Stage\${RELATIVE}" "$INSTDIR\${RELATIVE}"
                ${If} ${Errors}
                    StrCpy $Failed "${RELATIVE}"
                ${ElseIf} $Done${INDEX} == moved
                    StrCpy $Done${INDEX} movedplaced
                ${Else}
                    StrCpy $Done${INDEX} placed
                ${EndIf}
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend

; Merges the user's settings file into the staged one, when the user has one: the staged file becomes the
; user's with what this version adds, and takes the user's file's place with the others. $Failed names
; the file when the merge fails.
!macro MergeStep RELATIVE DIR KIND INDEX
    ${If} "${KIND}" == merged
    ${AndIf} $Failed == ""
    ${AndIf} ${FileExists} "$INSTDIR\${RELATIVE}"
        ClearErrors
        ExecWait '"$PLUGINSDIR\${SETTINGS_MERGE}" "$INSTDIR\${RELATIVE}" "$Stage\${RELATIVE}" "$Stage\${RELATIVE}"' $0
        ${If} ${Errors}
        ${OrIf} $0 != 0
            StrCpy $Failed "${RELATIVE}"
        ${EndIf}
    ${EndIf}
!macroend

; Undoes what CommitStep did for one file; $Failed names a file that could not be put back.
!macro UndoStep RELATIVE DIR KIND INDEX
    ${If} $Done${INDEX} == placed
    ${OrIf} $Done${INDEX} == movedplaced
        Delete "$INSTDIR\${RELATIVE}"
    ${EndIf}
    ${If} $Done${INDEX} == moved
    ${OrIf} $Done${INDEX} == movedplaced
        ClearErrors
        Rename "$Old\${RELATIVE}" "$INSTDIR\${RELATIVE}"
        ${If} ${Errors}
            StrCpy $R7 "${RELATIVE}"
        ${EndIf}
    ${EndIf}
    StrCpy $0 "${RELATIVE}"
    Call RemoveEmptyFolders
!macroend

; Removes the folders of the file $0 (relative to the hall) that are left empty, from its own up to the
; hall's.
Function RemoveEmptyFolders
    Push $1
    ${GetParent} "$INSTDIR\$0" $1
    ${DoWhile} $1 != $INSTDIR
        ; RemoveDirectoryW: it removes a folder only when it is empty.
        System::Call 'kernel32::RemoveDirectoryW(w r1)'
        ${GetParent} $1 $1
        ${If} $1 == ""
            ${Break}
        ${EndIf}
    ${Loop}
    Pop $1
FunctionEnd

; Puts the hall back as it was before CommitStep began.
Function RollBack
    SetOutPath "$TEMP"
    StrCpy $R7 ""
    !insertmacro RevuvIrezForEachManifest UndoStep
    !insertmacro UndoStep "${RECORD}" "" program Record
    !insertmacro UndoStep "${UNINSTALLER}" "" program Uninstaller
    !insertmacro RevuvIrezForEachFile UndoStep
    RMDir /r "$Stage"
    ${If} $R7 == ""
        RMDir /r "$Old"
    ${Else}
        ; What could not be put back stays set aside, so that nothing is lost.
        DetailPrint "$(NotPutBack)"
    ${EndIf}
    ${If} $MadeFolder == 1
        RMDir "$INSTDIR"
    ${EndIf}
FunctionEnd

; Ends the installation as failed, with the hall as it was.
!macro Fail TEXT
    DetailPrint "${TEXT}"
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort
!macroend

; The shortcut to the host, through the shell's link object, so that it can carry the taskbar identity
; in its property store (Windows 7 on; a platform without the property store gets the link without it).
Function CreateHallShortcut
    !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
    ${If} $0 P= 0
        DetailPrint "$(ShortcutFailed)"
        Return
    ${EndIf}
    ${IShellLink::SetPath} $0 '("$INSTDIR\${HOST}")'
    ${IShellLink::SetWorkingDirectory} $0 '("$INSTDIR")'
    ${IShellLink::SetDescription} $0 '("${PRODUCT}")'
    ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r1)'
    ${If} $1 P<> 0
        ; The value is the shell's to free (PropVariantClear), so it is allocated as the shell does.
        System::Call 'SHLWAPI::SHStrDupW(w "${APP_USER_MODEL_ID}", *p .r2)i'
        System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r3'
        System::Call '*${SYSSTRUCT_PROPVARIANT}(${VT_LPWSTR},,p r2)p.r4'
        ${IPropertyStore::SetValue} $1 '($3,$4)'
        ${IPropertyStore::Commit} $1 ""
        !insertmacro PropVariantClear $4
        System::Free $3
        System::Free $4
        ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
        CreateDirectory "$SMPROGRAMS"
        ${IPersistFile::Save} $1 '("${SHORTCUT}",1).r2'
        ${IUnknown::Release} $1 ""
        ${If} $2 <> 0
            DetailPrint "$(ShortcutFailed)"
        ${EndIf}
    ${EndIf}
    ${IUnknown::Release} $0 ""
FunctionEnd

Section "Hall"
    SetShellVarContext current
    StrCpy $Stage "$INSTDIR\${STAGE_NEW}"
    StrCpy $Old "$INSTDIR\${STAGE_OLD}"
    Call WaitUntilReplaceable

    ; The new files, all of them, into the staging folder; the hall is not touched yet. What an earlier
    ; run that was stopped left there goes first.
    StrCpy $MadeFolder ""
    ${IfNot} ${FileExists} "$INSTDIR\*"
        StrCpy $MadeFolder 1
    ${EndIf}
    Delete "$Stage"
    Delete "$Old"
    RMDir /r "$Stage"
    RMDir /r "$Old"
    ${If} ${FileExists} "$Stage"
    ${OrIf} ${FileExists} "$Old"
        StrCpy $Failed "${STAGE_NEW}"
        Call RollBack
        !insertmacro Fail "$(NotWritten)"
    ${EndIf}
    CreateDirectory "$Stage"
    System::Call 'kernel32::GetDiskFreeSpaceExW(w "$Stage", *l .r1, p 0, p 0) i .r2'
    ${If} $2 <> 0
        System::Int64Op $1 / 1024
        Pop $1
        ${If} $1 L< ${INSTALLED_KB}
            StrCpy $Failed "${STAGE_NEW}"
            Call RollBack
            !insertmacro Fail "$(NoSpace)"
        ${EndIf}
    ${EndIf}
    ClearErrors
    !insertmacro RevuvIrezStageFiles
    SetOutPath "$Stage"
    File "/oname=${UNINSTALLER}" "${UNINSTALLER_FILE}"
    ${IfNot} ${Errors}
        Call WriteRecord
    ${EndIf}
    ${If} ${Errors}
        StrCpy $Failed "${STAGE_NEW}"
        Call RollBack
        !insertmacro Fail "$(NotWritten)"
    ${EndIf}
    ; The user's settings files that list the games, merged with this version's into the staging folder.
    InitPluginsDir
    ClearErrors
    File "/oname=$PLUGINSDIR\${SETTINGS_MERGE}" "${SETTINGS_MERGE_FILE}"
    StrCpy $Failed ""
    ${If} ${Errors}
        StrCpy $Failed "${SETTINGS_MERGE}"
    ${EndIf}
    !insertmacro RevuvIrezForEachFile MergeStep
    ${If} $Failed != ""
        Call RollBack
        !insertmacro Fail "$(NotWritten)"
    ${EndIf}
    SetOutPath "$INSTDIR"

    ; Each file into its place, the manifests last.
    StrCpy $Failed ""
    !insertmacro RevuvIrezForEachFile CommitStep
    !insertmacro CommitStep "${UNINSTALLER}" "" program Uninstaller
    !insertmacro CommitStep "${RECORD}" "" program Record
    !insertmacro RevuvIrezForEachManifest CommitStep
    ${If} $Failed != ""
        Call RollBack
        !insertmacro Fail "$(NotWritten)"
    ${EndIf}
    RMDir /r "$Old"
    RMDir /r "$Stage"

    ; The host appends its trust log only where the folder is there.
    CreateDirectory "${TRUST_LOG_DIR}"
    Call CreateHallShortcut
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${HOST}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_KB}
    ; Installing again is the repair; there is nothing to modify.
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; The hall that the finish page starts runs in its own folder.
    SetOutPath "$INSTDIR"
SectionEnd

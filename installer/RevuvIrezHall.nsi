; The hall's installer: installs the sealed, stripped install tree for the user who runs it, without
; elevation, into %LOCALAPPDATA%\Programs\RevuvIrez (or the folder the user picks, or /D=), with a
; Start-menu shortcut and an uninstaller registered under the user's Uninstall key. Run again over an
; installed hall it repairs it: every program file is written anew, the user's settings only where they
; are missing. installer/BuildInstaller.cmake runs makensis on this script with these defines:
;   VERSION        the hall's version as configured (REVUVIREZ_VERSION)
;   VERSION4       the same in four numbers, for the version resources
;   FILES          the file list generated from the install tree (installer/BuildInstaller.cmake)
;   OUTFILE        the installer to write
;   SIGN_COMMAND   (optional) a command that signs the file %1 in place; run on the installer and on
;                  the uninstaller when makensis has written them
Unicode true
!include LogicLib.nsh
!include MUI2.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

!define PRODUCT "RevuvIrez Hall"
!define PUBLISHER "Brannick"
!define HOST "RevuvIrezHall.exe"
!define UNINSTALLER "Uninstall.exe"
; The host's taskbar identity (app/TaskbarIdentity.h), which the shortcut carries so that the Start menu
; and the taskbar group the running hall with it.
!define APP_USER_MODEL_ID "Brannick.RevuvIrez.1"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; One key for every version, so that an upgrade replaces the entry of the version before it.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RevuvIrez"

!include "${FILES}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\RevuvIrez"
; An installed hall's folder is the default of the next installer, an upgrade's among them.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ManifestDPIAware true
SetCompressor /SOLID lzma
; The installed files get the time of their installation, so the installer holds no file time of the
; build machine: two builds of one tree give the same bytes.
SetDateSave off
ShowInstDetails show
ShowUninstDetails show

!ifdef SIGN_COMMAND
!finalize '${SIGN_COMMAND}' = 0
!uninstfinalize '${SIGN_COMMAND}' = 0
!endif

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${HOST}"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartHall)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for a user whose language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!include "Texts.nsh"

; The uninstaller that makensis writes carries the same version resource.
VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "RevuvIrez"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION4}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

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
    ; Program files: always written, so that installing again repairs the hall byte for byte.
    ClearErrors
    SetOverwrite on
    !insertmacro RevuvIrezProgramFiles
    ; A program file that could not be written (one in use, as in a hall that runs) is skipped, in a
    ; silent install without a question: the hall would stay damaged, so the installer stops and fails.
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(ProgramFileFailed)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    ; The user's files: written only where there is none, so that the user's settings and games stay.
    SetOverwrite off
    !insertmacro RevuvIrezUserFiles
    SetOverwrite on

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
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
SectionEnd

; Goes through the folders left in the hall's folder once the installed files are gone: the games the
; user added, and folders that hold files the installer did not put there. $R1 "list" gathers their
; names into $R0, one a line; $R1 "remove" removes each with everything in it.
Function un.LeftFolders
    StrCpy $R0 ""
    FindFirst $0 $1 "$INSTDIR\*"
    ${DoWhile} $1 != ""
        ${If} $1 != "."
        ${AndIf} $1 != ".."
        ${AndIf} ${FileExists} "$INSTDIR\$1\*"
            ${If} $R1 == "remove"
                RMDir /r "$INSTDIR\$1"
            ${Else}
                StrCpy $R0 "$R0$\r$\n    $1"
            ${EndIf}
        ${EndIf}
        FindNext $0 $1
    ${Loop}
    FindClose $0
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ; A program file in use (a hall that runs) stays. The hall is then still registered, with its
    ; uninstaller and the user's settings, so that the user can close it and uninstall again, or go on
    ; with it after installing again; a silent uninstall fails with exit code 2.
    ClearErrors
    !insertmacro RevuvIrezRemoveProgramFiles
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(FileNotRemoved)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    !insertmacro RevuvIrezRemoveUserFiles
    ; The logs the hall wrote (Config\Log\<date>_<time>_<pid>_<program>.log).
    Delete "$INSTDIR\Config\Log\*.log"
    Delete "$INSTDIR\${UNINSTALLER}"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The folders the installer made, each only when nothing else is left in it.
    RMDir "$INSTDIR\Config\Log"
    !insertmacro RevuvIrezRemoveFolders

    StrCpy $R1 "list"
    Call un.LeftFolders
    ${If} $R0 != ""
        DetailPrint "$(KeptFolders)$R0"
        ; A silent uninstall keeps them.
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveLeftFolders)$R0" /SD IDNO IDNO keep
        StrCpy $R1 "remove"
        Call un.LeftFolders
        keep:
    ${EndIf}
    RMDir "$INSTDIR"
SectionEnd

; What the installer (RevuvIrezHall.nsi) and the uninstaller (Uninstall.nsi) share: the product's names,
; the files and keys they both know, the exit codes, the build settings that keep two builds of one tree
; byte-identical, and the checks of whether a file of the hall can be replaced or removed.
Unicode true
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include MUI2.nsh

!define PRODUCT "RevuvIrez Hall"
!define PUBLISHER "Brannick"
!define HOST "RevuvIrezHall.exe"
!define UNINSTALLER "Uninstall.exe"
; What the hall's installers wrote into its folder, one file a line (see RevuvIrezHall.nsi).
!define RECORD "Uninstall.lst"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; One key for every version: a user has one hall (RevuvIrezHall.nsi says why).
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RevuvIrez"
; The folders below the hall's where the files of a change wait: the new ones before they take their
; places, the ones they replace (or that an uninstall removes) until the change is complete.
!define STAGE_NEW "~setup.new"
!define STAGE_OLD "~setup.old"
; The logs that the hall writes itself (logging/LogConfig.cpp names them), which the uninstaller removes.
!define HALL_LOGS "Config\Log"
!define HALL_LOG_PATTERN "????????_??????_*_RevuvIrezHall.log"

; The exit codes of the installer and the uninstaller (the README has the table).
!define EXIT_DONE 0
!define EXIT_CANCELLED 1
!define EXIT_IN_USE 2
!define EXIT_NOT_EMPTY 3
!define EXIT_TOO_LONG 4
!define EXIT_DOWNGRADE 5
!define EXIT_OTHER_FOLDER 6
!define EXIT_FAILED 7

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
BrandingText "${PRODUCT} ${VERSION}"
ManifestDPIAware true
SetCompressor /SOLID lzma
; The installed files get the time of their installation, so the installer holds no file time of the
; build machine: two builds of one tree give the same bytes.
SetDateSave off
; A file is never skipped with a question: the scripts check first and report what failed themselves.
AllowSkipFiles off

!ifdef SIGN_COMMAND
!finalize '${SIGN_COMMAND}' = 0
!endif

; Whether the file $0 can be replaced or removed: $1 is empty when it can (or when there is none), and
; otherwise the system's error. A file that a running hall has loaded, or that another program holds
; without sharing write and delete access, cannot be opened so; nothing is changed by the check.
!macro RevuvIrezCanReplaceFunction PREFIX
Function ${PREFIX}CanReplace
    Push $2
    Push $3
    StrCpy $1 ""
    ; GENERIC_WRITE | DELETE, every share mode, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL
    System::Call 'kernel32::CreateFileW(w r0, i 0x40010000, i 7, p 0, i 3, i 0x80, p 0) p .r2 ?e'
    Pop $3
    ${If} $2 P= -1
        ; ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND: nothing to replace.
        ${If} $3 <> 2
        ${AndIf} $3 <> 3
            StrCpy $1 $3
        ${EndIf}
    ${Else}
        System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
    Pop $3
    Pop $2
FunctionEnd
!macroend

; Whether the path $0 from a record names a file below the hall's folder: $1 is 1 when it does, and
; empty for a path that is absolute, names a drive or a stream, or climbs out with "..". A record is
; a file in the user's folder, so its lines are checked before anything is removed by them.
!macro RevuvIrezIsBelowHallFunction
Function IsBelowHall
    Push $2
    Push $3
    StrCpy $1 1
    StrCpy $2 $0 1
    ${If} $0 == ""
    ${OrIf} $2 == "\"
    ${OrIf} $2 == "/"
        StrCpy $1 ""
    ${EndIf}
    StrCpy $3 0
    ${DoWhile} $1 == 1
        StrCpy $2 $0 1 $3
        ${If} $2 == ""
            ${Break}
        ${EndIf}
        ${If} $2 == ":"
            StrCpy $1 ""
        ${EndIf}
        StrCpy $2 $0 2 $3
        ${If} $2 == ".."
            StrCpy $1 ""
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    Pop $3
    Pop $2
FunctionEnd
!macroend

; The DuvOdedov2 installer (64-bit). Built by scripts/package.sh (./x package), which defines:
;   VERSION    the program's version, a.b.c.d
;   BUILD_DIR  the Windows build folder (app\DuvOdedov2.exe, lang\*.dll)
;   OUT_FILE   the setup program to write
; Silent use: Setup.exe /S [/AUTORUN=0|1] [/D=folder]  (autorun is on unless /AUTORUN=0)
; Uninstall:  uninstall.exe [/S]
Unicode true
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | BUILD_DIR | OUT_FILE
  !error "VERSION, BUILD_DIR and OUT_FILE come from scripts/package.sh"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!define PRODUCT "DuvOdedov2"
!define PROGRAM_EXE "DuvOdedov2.exe"
!define WINDOW_CLASS "DuvOdedov2"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DuvOdedov2"
; The program's own autorun entry: the same value name and data it writes itself.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "ZUN Remote2"
!define RUN_DATA '"$INSTDIR\${PROGRAM_EXE}" /tray'

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT}"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

; The installer speaks the user's language when it has it, else English.
LangString TextProgramSection ${LANG_ENGLISH} "${PRODUCT} (required)"
LangString TextProgramSection ${LANG_KOREAN} "${PRODUCT} (필수)"
LangString TextAutoRunSection ${LANG_ENGLISH} "Start ${PRODUCT} when Windows starts"
LangString TextAutoRunSection ${LANG_KOREAN} "Windows가 시작될 때 ${PRODUCT} 자동 실행"
LangString TextNeeds64 ${LANG_ENGLISH} "${PRODUCT} needs a 64-bit Windows."
LangString TextNeeds64 ${LANG_KOREAN} "${PRODUCT}는 64비트 Windows에서만 실행됩니다."
LangString TextClosing ${LANG_ENGLISH} "Closing the running ${PRODUCT}"
LangString TextClosing ${LANG_KOREAN} "실행 중인 ${PRODUCT}를 닫는 중"
LangString TextFirewallAdd ${LANG_ENGLISH} "Allowing ${PRODUCT} through the firewall"
LangString TextFirewallAdd ${LANG_KOREAN} "방화벽에서 ${PRODUCT} 허용 중"
LangString TextFirewallRemove ${LANG_ENGLISH} "Removing ${PRODUCT} from the firewall"
LangString TextFirewallRemove ${LANG_KOREAN} "방화벽에서 ${PRODUCT} 제거 중"

; Asks a running program to end (WM_CLOSE to its hidden main window) and waits up to 10 s for the window
; to go. The window goes before the process has stopped, so deleting its file may still need a retry.
!macro DefineCloseRunningProgram prefix
Function ${prefix}CloseRunningProgram
  FindWindow $0 "${WINDOW_CLASS}" ""
  ${If} $0 = 0
    Return
  ${EndIf}
  DetailPrint "$(TextClosing)"
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  StrCpy $1 0
  ${Do}
    Sleep 200
    FindWindow $0 "${WINDOW_CLASS}" ""
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 50
FunctionEnd
!macroend
!insertmacro DefineCloseRunningProgram ""
!insertmacro DefineCloseRunningProgram "un."

Section "$(TextProgramSection)" SecProgram
  SectionIn RO
  SetRegView 64
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  StrCpy $1 0
  ${Do}  ; a program that is still ending keeps its file locked for a moment
    ClearErrors
    SetOverwrite try
    File "${BUILD_DIR}\app\${PROGRAM_EXE}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    Sleep 500
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 20
  SetOverwrite on
  ${If} $1 >= 20
    File "${BUILD_DIR}\app\${PROGRAM_EXE}"  ; the usual "cannot write" prompt of the installer
  ${EndIf}
  SetOutPath "$INSTDIR\lang"
  File "${BUILD_DIR}\lang\*.dll"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Comments" "Remote control of this PC from a phone"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${PROGRAM_EXE}",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  DetailPrint "$(TextFirewallAdd)"
  ExecWait '"$INSTDIR\${PROGRAM_EXE}" /reg'
SectionEnd

Section "$(TextAutoRunSection)" SecAutoRun
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '${RUN_DATA}'
SectionEnd

; Autorun not chosen: an entry of ours from an earlier installation goes (another program's stays).
Section "-AutoRunOff"
  ${IfNot} ${SectionIsSelected} ${SecAutoRun}
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $0 == '${RUN_DATA}'
      DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
  ${EndIf}
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(TextNeeds64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; An update goes where the earlier installation is, unless another folder was asked for.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $0
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTORUN=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == "0"
    !insertmacro UnselectSection ${SecAutoRun}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetRegView 64
  Call un.CloseRunningProgram
  DetailPrint "$(TextFirewallRemove)"
  ExecWait '"$INSTDIR\${PROGRAM_EXE}" /unreg'

  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\${PROGRAM_EXE}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    Sleep 500
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 20
  Delete "$INSTDIR\lang\*.dll"
  RMDir "$INSTDIR\lang"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"  ; only when empty: files the user put there stay

  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '${RUN_DATA}'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The program's per-user state: "/unreg" deleted its settings file and database, so its data folder goes
  ; when nothing else is in it; its own registry key goes. The maker's shared folder and key above them
  ; (the PC's identity) stay.
  RMDir "$APPDATA\NORVALE\DuvOdedov2"
  DeleteRegKey HKCU "Software\NORVALE\DuvOdedov2"
SectionEnd

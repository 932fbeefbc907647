; Kiruno's installer for 64-bit Windows.
;   makensis /DPAYLOAD=<deployed program folder> /DVERSION=1.0.0 /DVERSION_QUAD=1.0.0.1
;            /DICON=<kiruno.ico> /DOUTFILE=<installer.exe> kiruno.nsi
; PAYLOAD is what `cmake --install` and the deploy step leave: Kiruno.exe with its libraries,
; plugins, QML modules, translations and licences. Administrators choose between installing
; for everyone (Program Files, elevated) and for themselves; other users install for
; themselves (%LOCALAPPDATA%\Programs), no elevation needed. Silent: /S, with /AllUsers or
; /CurrentUser; the uninstaller takes /S as well.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef PAYLOAD | VERSION | VERSION_QUAD | ICON | OUTFILE
  !error "define PAYLOAD, VERSION, VERSION_QUAD, ICON and OUTFILE"
!endif

!define PRODUCT "Kiruno"
!define PUBLISHER "Kiruno"
!define EXE "Kiruno.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${PRODUCT}\Installer"

Name "Кируно"
OutFile "${OUTFILE}"
BrandingText "Кируно ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; Remembered so that the uninstaller and a later update find the same mode.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "Чтобы установить Кируно для всех пользователей, нужны права администратора."
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  ; The mode's default folder must not override one given with /D.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; The uninstaller removes the whole folder, so it must never hold anything but Kiruno: a
; folder that has other files is refused, unless it is an earlier Kiruno.
!macro FOLDER_IS_OURS RESULT
  ${DirState} "$INSTDIR" ${RESULT}
  ${If} ${RESULT} == 1
  ${AndIfNot} ${FileExists} "$INSTDIR\${EXE}"
    StrCpy ${RESULT} 0
  ${Else}
    StrCpy ${RESULT} 1
  ${EndIf}
!macroend

Function .onVerifyInstDir
  !insertmacro FOLDER_IS_OURS $0
  ${If} $0 == 0
    Abort
  ${EndIf}
FunctionEnd

Section "Kiruno" main
  SectionIn RO
  ; A silent install never saw the folder page.
  !insertmacro FOLDER_IS_OURS $0
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONSTOP "Папка $INSTDIR не пуста. Выберите пустую папку." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}\*.*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\Кируно.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallMode" $MultiUser.InstallMode
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallLocation" "$INSTDIR"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Кируно"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; Only a folder that holds Kiruno is removed whole.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    RMDir /r "$INSTDIR"
  ${Else}
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
  ${EndIf}
  Delete "$SMPROGRAMS\Кируно.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
  DeleteRegKey /ifempty SHCTX "Software\${PRODUCT}"
  ; The user's settings and signed-in state stay: they belong to the user, not the program.
SectionEnd

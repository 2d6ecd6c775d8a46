; The kiosk's Windows installer, made by scripts/windows-build.sh with
; Debian's makensis from the folder the zip holds:
;   makensis -DVERSION=1.1.0 -DSTAGE=<zip folder> -DOUTFILE=<setup.exe> installer.nsi
; Installs into Program Files; the example settings go into bin\ only where
; none are, so that an upgrade keeps the shop's edits. Command line (also
; with /S, silent):
;   /STARTATLOGON   start the kiosk's watch at every logon (it restarts the
;                   kiosk when it ends or stops answering)
;   /KIOSKUSER=NAME the account the kiosk runs as, let read dbConnection.ini
; The uninstaller keeps bin\ unless given /REMOVESETTINGS.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "Zentory Price Checker"
!define KEY "VelmarPriceChecker"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The local group whose members may read the connection settings.
!define READERS_GROUP "Price Checker Kiosk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${KEY}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "LegalCopyright" "See licences\ in the installed folder"

Var KioskUser
Var RemoveSettings

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

Section "!${PRODUCT}" SecKiosk
  SectionIn RO
  SetShellVarContext all ; the Start menu of every user: the kiosk's account is not the admin's
  ; A running program cannot be replaced: an upgrade ends the watch first,
  ; so that it starts no kiosk again, then the kiosk. Both start again at
  ; the next logon.
  nsExec::Exec 'taskkill /F /IM price-checker-watch.exe'
  Pop $0
  nsExec::Exec 'taskkill /F /IM VelmarPriceChecker.exe'
  Pop $0
  SetOutPath "$INSTDIR"
  File /r /x bin "${STAGE}\*.*"
  ; The shop's settings are never overwritten: the examples only where none are.
  SetOutPath "$INSTDIR\bin"
  SetOverwrite off
  File "${STAGE}\bin\config.ini"
  File "${STAGE}\bin\dbConnection.ini"
  SetOverwrite on
  ; dbConnection.ini holds the password: administrators, the system and the
  ; kiosk's group (and the account named) may read it, nobody else.
  nsExec::Exec 'net localgroup "${READERS_GROUP}" /add /comment:"May read the price checker$\'s connection settings"'
  Pop $0
  ${If} $KioskUser != ""
    nsExec::Exec 'net localgroup "${READERS_GROUP}" "$KioskUser" /add'
    Pop $0
  ${EndIf}
  nsExec::ExecToLog 'icacls "$INSTDIR\bin\dbConnection.ini" /inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F "${READERS_GROUP}:R"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "icacls could not restrict dbConnection.ini (exit $0): restrict it by hand"
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\VelmarPriceChecker.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Settings folder.lnk" "$INSTDIR\bin"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zentory"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VelmarPriceChecker.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Windows' own place for what starts at every user's logon; the watch
; starts the kiosk and keeps it running.
Section /o "Start at logon" SecStartAtLogon
  WriteRegStr HKLM "${RUN_KEY}" "${KEY}" '"$INSTDIR\price-checker-watch.exe"'
SectionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KIOSKUSER=" $KioskUser
  ClearErrors
  ${GetOptions} $0 "/STARTATLOGON" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecStartAtLogon} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" UnSecKiosk
  SectionIn RO
  SetShellVarContext all
  ; The watch first, so that it starts no kiosk again.
  nsExec::Exec 'taskkill /F /IM price-checker-watch.exe'
  Pop $0
  nsExec::Exec 'taskkill /F /IM VelmarPriceChecker.exe'
  Pop $0
  DeleteRegValue HKLM "${RUN_KEY}" "${KEY}"
  ; Everything installed but bin\, whose settings are the shop's.
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\firebird"
  RMDir /r "$INSTDIR\licences"
  RMDir /r "$SMPROGRAMS\${PRODUCT}"
  ${If} $RemoveSettings == 1
    RMDir /r "$INSTDIR\bin"
  ${EndIf}
  RMDir "$INSTDIR" ; only when empty: the settings kept keep it
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Settings" UnSecSettings
  RMDir /r "$INSTDIR\bin"
  RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecKiosk} "The kiosk, price-lookup, the Firebird client for computers without one, and example settings in bin\ where there are none."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartAtLogon} "Starts the kiosk at every logon and starts it again when it ends or stops answering."
!insertmacro MUI_FUNCTION_DESCRIPTION_END
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecKiosk} "The program. The settings in bin\ stay, for a later install."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "Also bin\config.ini and bin\dbConnection.ini, the shop's settings."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

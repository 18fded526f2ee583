; The Windows installer: the VST3 bundle into the folder every Windows host scans, the factory
; presets into the shared VST3 preset folder, the Standalone and the renderer into Program Files,
; and an uninstaller that takes all of it away again. Per machine, so it asks for elevation.
; makensis -DVERSION=2.1.2 -DSTAGE=<folder package.sh filled> -DOUTFILE=<setup.exe> installer.nsi
; (package.sh runs it so)
; A 64-bit installer: the product is 64-bit only, and so it runs where only 64-bit Windows
; programs can (Wine without its 32-bit half).
Target amd64-unicode

!define PRODUCT "Glowstage"
!define COMPANY "ZELK"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\${PRODUCT}"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "LegalCopyright" "GPL-3.0"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

Function .onInit
    SetRegView 64
    ; The shared folders: C:\ProgramData and the all-users Start menu.
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
    SetOutPath "$COMMONFILES64\VST3"
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    File /r "${STAGE}\${PRODUCT}.vst3"

    SetOutPath "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"
    File "${STAGE}\Presets\${COMPANY}\${PRODUCT}\*.vstpreset"

    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}.exe"
    File "${STAGE}\glowstage-render.exe"
    File "${STAGE}\README.md"
    File "${STAGE}\LICENSE.txt"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    ; Only the factory presets (package.sh lists them): presets a user saved beside them stay.
    !include "${STAGE}\..\factory-presets.nsh"
    RMDir "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"
    RMDir "$APPDATA\VST3 Presets\${COMPANY}"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\glowstage-render.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

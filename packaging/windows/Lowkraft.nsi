; The Windows installer, Lowkraft-VERSION-setup.exe, made by scripts/build-windows from the
; cross-built files in DIST:
;   makensis -DVERSION=0.9.1 -DDIST=dist/windows -DICON=Lowkraft.ico -DOUTFILE=setup.exe Lowkraft.nsi
; It puts the VST3 bundle into the common VST3 folder (C:\Program Files\Common Files\VST3), the
; standalone program and the render tool into C:\Program Files\Lowkraft, a Start-menu shortcut for
; all users, and an uninstaller registered under "Installed apps". /S installs silently, and the
; uninstaller's /S removes silently. The user's presets and settings (%APPDATA%\Lowkraft) are never
; touched.

Unicode true
; A 64-bit installer, like what it installs: 32-bit Windows refuses to start it, with its own
; message that the program does not run on this version of Windows. (A 32-bit installer could
; say so itself, but would not run under the Wine of the tests, which runs 64-bit programs only.)
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include FileFunc.nsh

!define PRODUCT "Lowkraft"
!define PUBLISHER "Quillfen Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define BUNDLE "${VST3_FOLDER}\${PRODUCT}.vst3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}, GNU GPL version 3 or later"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
FunctionEnd

Section "${PRODUCT}"
    SetShellVarContext all

    SetOutPath "$INSTDIR"
    File "${DIST}/Lowkraft.exe"
    File "${DIST}/lowkraft-render.exe"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; An older version's bundle goes first, so that none of its files outlive the update.
    RMDir /r "${BUNDLE}"
    SetOutPath "${VST3_FOLDER}"
    File /r "${DIST}/Lowkraft.vst3"
    ; Explorer shows the bundle folder with its icon (desktop.ini) only when both are system files.
    SetFileAttributes "${BUNDLE}\desktop.ini" SYSTEM|HIDDEN
    SetFileAttributes "${BUNDLE}" SYSTEM

    SetOutPath "$INSTDIR"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Lowkraft.exe" "" "$INSTDIR\Lowkraft.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lowkraft.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB: the program folder and the bundle together.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${BUNDLE}" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    RMDir /r "${BUNDLE}"
    Delete "$INSTDIR\Lowkraft.exe"
    Delete "$INSTDIR\lowkraft-render.exe"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only if empty: whatever else someone put there stays (other plug-ins in the VST3 folder).
    RMDir "$INSTDIR"
    RMDir "${VST3_FOLDER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

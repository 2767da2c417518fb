; The Brimlook installer. scripts/windows/package passes VERSION, STAGE (the
; folder of files to install) and OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

Name "Brimlook ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Brimlook"
InstallDirRegKey HKLM "Software\Brimlook" "InstallDir"
; Installed for all users, under Program Files.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Brimlook"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Brimlook installer"
VIAddVersionKey "LegalCopyright" "Brimlook developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brimlook"

Section "Brimlook"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${STAGE}\brimlook.exe"
  File "${STAGE}\brimlook-scan.exe"
  File "${STAGE}\brimlook-scan-read.exe"
  File "${STAGE}\brimlook-scan-fetch.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\tesseract"
  File "${STAGE}\tesseract\eng.traineddata"

  ; The program keeps its price cache in its working folder: the start-menu
  ; entry starts it in a data folder of its own, which the program folder
  ; under Program Files is not.
  SetShellVarContext all
  CreateDirectory "$APPDATA\Brimlook"
  SetOutPath "$APPDATA\Brimlook"
  CreateDirectory "$SMPROGRAMS\Brimlook"
  CreateShortcut "$SMPROGRAMS\Brimlook\Brimlook.lnk" "$INSTDIR\brimlook.exe" "" "$INSTDIR\brimlook.exe" 0
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Brimlook\Uninstall Brimlook.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Brimlook" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Brimlook"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brimlook developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brimlook.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  ; Only the files the installer put there: a cache file or anything else
  ; the user keeps in the folder stays.
  Delete "$INSTDIR\brimlook.exe"
  Delete "$INSTDIR\brimlook-scan.exe"
  Delete "$INSTDIR\brimlook-scan-read.exe"
  Delete "$INSTDIR\brimlook-scan-fetch.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\tesseract\eng.traineddata"
  RMDir "$INSTDIR\tesseract"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Brimlook\Brimlook.lnk"
  Delete "$SMPROGRAMS\Brimlook\Uninstall Brimlook.lnk"
  RMDir "$SMPROGRAMS\Brimlook"
  ; The cache is made again on the next start; anything else there stays.
  Delete "$APPDATA\Brimlook\price_database.json"
  RMDir "$APPDATA\Brimlook"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Brimlook"
SectionEnd

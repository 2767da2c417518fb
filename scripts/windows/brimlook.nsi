; The Brimlook installer. scripts/windows/package passes VERSION, STAGE (the
; folder of files to install) and OUTFILE; COMPRESSOR is optional.
Unicode true
Target amd64-unicode
!ifndef COMPRESSOR
  !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}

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

; The shortcut's "Run as administrator" flag (SLDF_RUNAS_USER, 0x2000 of the
; link flags at offset 0x14): one UAC prompt at each start, while the program
; itself asks for nothing and still warns when started otherwise.
!macro RunAsAdministrator LINK
  ClearErrors
  FileOpen $0 "${LINK}" a
  IfErrors +7
  FileSeek $0 21 SET
  FileReadByte $0 $1
  IntOp $1 $1 | 0x20
  FileSeek $0 21 SET
  FileWriteByte $0 $1
  FileClose $0
!macroend

Section "Brimlook"
  SetRegView 64
  ; Only program files are written: an update over an older version keeps
  ; the settings file and the price lists where they are.
  SetOutPath "$INSTDIR"
  File "${STAGE}\brimlook.exe"
  File "${STAGE}\brimlook-scan.exe"
  File "${STAGE}\brimlook-scan-read.exe"
  File "${STAGE}\brimlook-scan-fetch.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\tesseract"
  File "${STAGE}\tesseract\*.traineddata"
  SetOutPath "$INSTDIR\licenses"
  File "${STAGE}\licenses\*.txt"

  ; The program keeps its price cache in its working folder: the start-menu
  ; entry starts it in a data folder of its own, which the program folder
  ; under Program Files is not.
  SetShellVarContext all
  CreateDirectory "$APPDATA\Brimlook"
  SetOutPath "$APPDATA\Brimlook"
  CreateDirectory "$SMPROGRAMS\Brimlook"
  CreateShortcut "$SMPROGRAMS\Brimlook\Brimlook.lnk" "$INSTDIR\brimlook.exe" "" "$INSTDIR\brimlook.exe" 0
  !insertmacro RunAsAdministrator "$SMPROGRAMS\Brimlook\Brimlook.lnk"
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
  ; Only the files the installer put there: anything else the user keeps in
  ; the folder stays.
  Delete "$INSTDIR\brimlook.exe"
  Delete "$INSTDIR\brimlook-scan.exe"
  Delete "$INSTDIR\brimlook-scan-read.exe"
  Delete "$INSTDIR\brimlook-scan-fetch.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\tesseract\*.traineddata"
  RMDir "$INSTDIR\tesseract"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Brimlook\Brimlook.lnk"
  Delete "$SMPROGRAMS\Brimlook\Uninstall Brimlook.lnk"
  RMDir "$SMPROGRAMS\Brimlook"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Brimlook"

  ; The player's own data goes only when asked; a silent uninstall keeps it.
  SetShellVarContext current
  StrCpy $2 "$APPDATA\Brimlook"
  SetShellVarContext all
  StrCpy $3 "$APPDATA\Brimlook"
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "Remove your Brimlook settings and price lists as well?$\r$\n$\r$\n\
Settings: $2\brimlook.ini$\r$\n\
Price lists: $3\price_database*.json$\r$\n$\r$\n\
Answer No to keep them for a later installation." \
    /SD IDNO IDYES remove_data
  DetailPrint "Kept the settings ($2) and the price lists ($3)."
  Goto done
  remove_data:
  Delete "$3\price_database*.json"
  Delete "$3\price_database*.json.tmp-*"
  RMDir /r "$3\debug_screenshots"
  RMDir "$3"
  Delete "$2\brimlook.ini"
  RMDir "$2"
  done:
SectionEnd

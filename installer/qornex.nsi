; The Qornex installer: the three programs, the configuration program (with a Start-menu
; entry), the alert sound and qxtool in one folder, the data folder C:\Tollivandrian, and Velmar
; started at each logon. On request (off by default) Orvwake is started at each logon too: it
; starts the monitor program orv4.exe from its own folder after a resume, so it is copied into the
; folder that holds orv4.exe (the option's page, or /ORVWAKE=<that folder> with /S) and the Run value
; "Orvwake" names that copy; a folder without orv4.exe is refused, and with /S the installer then
; ends with exit code 2 having installed nothing. calendar's "Exe" value is set to the configuration program unless it
; already names one that exists. The uninstaller removes
; exactly that; the settings, calendar entries, activity log and backups stay unless the
; user asks for them to go (the "/PURGE" switch, or the option on the uninstaller's page). The backup
; folder gets an access list under which each user's backup sets are readable by that user, SYSTEM and
; Administrators only (qxtool backup-folder secure; where that fails, the install says so and ends
; with exit code 3).
;
; Built by scripts/installer.sh:
;   makensis -DBUILD=<Windows build tree> -DOUTFILE=<installer.exe> [-DWITH_NOTIFY] installer/qornex.nsi
; The stub follows the programs: 32-bit (ANSI) for the i686 product; with -X"Target amd64-unicode"
; the same script packs an x86_64 tree, for machines that run no 32-bit code.

!ifndef BUILD
  !error "BUILD must name the Windows build tree"
!endif
!ifndef OUTFILE
  !define OUTFILE "QornexSetup.exe"
!endif

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WordFunc.nsh"

!define PRODUCT "Qornex"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Qornex"
!define SETTINGS_KEY "Software\Vondrel\Qornex"
!define DATA_DIR "C:\Tollivandrian"
!define LOG_FILE "C:\Tollivandrian.dat"
!define CONFIG_PROGRAM "Tollivandrian.exe"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!if ${NSIS_PTR_SIZE} > 4
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

; The folder of the monitor program orv4.exe, where Orvwake goes; used only with its section.
Var OrvDir

Page components
Page directory
PageEx directory
  PageCallbacks orvwakePagePre "" orvwakePageLeave
  DirVar $OrvDir
  DirVerify leave
  DirText "Orvwake restarts the monitor program orv4.exe when the machine resumes from suspend or standby. It starts orv4.exe from its own folder, so it is copied into the folder that holds orv4.exe and started from there at each logon." "Folder that holds orv4.exe" "Browse..." "Choose the folder that holds orv4.exe"
PageExEnd
Page instfiles
UninstPage uninstConfirm
UninstPage components
UninstPage instfiles

Section "Programs"
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BUILD}\calendar\calendar.exe"
  File "${BUILD}\runner\Velmar.exe"
  File "${BUILD}\resume\Orvwake.exe"
  File "${BUILD}\tools\qxtool.exe"
  File "${BUILD}\config\${CONFIG_PROGRAM}"
!ifdef WITH_NOTIFY
  File "${BUILD}\calendar\notify.wav"
!endif

  ; The data folder is removed again only if this installer made it.
  ${IfNot} ${FileExists} "${DATA_DIR}\*.*"
    CreateDirectory "${DATA_DIR}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeDataFolder" 1
  ${EndIf}

  ; Each user's backup sets are closed to the other users: the backup folder ("Dir", the data folder
  ; by default) would otherwise take the drive root's entries, under which every user reads every set.
  ; Where that fails (a drive without access lists) the install goes on and says so; a silent one ends
  ; with exit code 3.
  nsExec::ExecToLog '"$INSTDIR\qxtool.exe" backup-folder secure'
  Pop $R0
  ${If} $R0 != 0
    SetErrorLevel 3
    MessageBox MB_OK|MB_ICONEXCLAMATION "The backup folder could not be closed to other users (qxtool: $R0): every user of this computer may read every backup set." /SD IDOK
  ${EndIf}

  ; Quoted: the folder may hold blanks, and an unquoted path could start another program.
  WriteRegStr HKLM "${RUN_KEY}" "Velmar" '"$INSTDIR\Velmar.exe"'

  ; calendar's "&Execute Tollivandrian" starts the program that "Exe" names. A configuration
  ; program that is installed already is kept; a value that is missing, or names no file, is ours.
  ClearErrors
  ReadRegStr $R0 HKLM "${SETTINGS_KEY}" "Exe"
  ${If} ${Errors}
  ${OrIf} $R0 == ""
  ${OrUnless} ${FileExists} "$R0"
    WriteRegStr HKLM "${SETTINGS_KEY}" "Exe" "$INSTDIR\${CONFIG_PROGRAM}"
  ${EndIf}

  SetShellVarContext all
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\Tollivandrian.lnk" "$INSTDIR\${CONFIG_PROGRAM}"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Start Orvwake at each logon (restarts orv4.exe after a resume)" SecOrvwake
  SetOutPath "$OrvDir"
  File "${BUILD}\resume\Orvwake.exe"
  ; Quoted, as Velmar's: the monitor's folder may hold blanks.
  WriteRegStr HKLM "${RUN_KEY}" "Orvwake" '"$OrvDir\Orvwake.exe"'
  ; Where the uninstaller finds the copy again.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "OrvwakeFolder" "$OrvDir"
SectionEnd

; After the sections: it selects one of them. /ORVWAKE=<folder of orv4.exe> (or the path of orv4.exe
; itself) chooses the option; with /S a folder without orv4.exe ends the installer before it
; installs anything.
Function .onInit
!if ${NSIS_PTR_SIZE} > 4
  SetRegView 64
!endif
  ; A folder with blanks comes quoted, as "/ORVWAKE=C:\My Monitor" or /ORVWAKE="C:\My Monitor": the
  ; quotes go before the option is read, and its value then runs to the next option.
  ${GetParameters} $R0
  ${WordReplace} $R0 '"' '' '+' $R0
  ClearErrors
  ${GetOptions} $R0 "/ORVWAKE=" $R1
  ${IfNot} ${Errors}
    ${GetFileName} "$R1" $R2
    ${If} $R2 == "orv4.exe"
      ${GetParent} "$R1" $R1
    ${EndIf}
    StrCpy $OrvDir $R1
    !insertmacro SelectSection ${SecOrvwake}
    ${If} ${Silent}
    ${AndIfNot} ${FileExists} "$OrvDir\orv4.exe"
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The monitor's folder is asked only when the option is chosen.
Function orvwakePagePre
  ${IfNot} ${SectionIsSelected} ${SecOrvwake}
    Abort
  ${EndIf}
FunctionEnd

Function orvwakePageLeave
  ${IfNot} ${FileExists} "$OrvDir\orv4.exe"
    MessageBox MB_OK|MB_ICONEXCLAMATION "There is no orv4.exe in $\"$OrvDir$\". Choose the folder that holds the monitor program, or go back and clear the Orvwake option."
    Abort
  ${EndIf}
FunctionEnd

Section "-un.Programs"
  Delete "$INSTDIR\calendar.exe"
  Delete "$INSTDIR\Velmar.exe"
  Delete "$INSTDIR\Orvwake.exe"
  Delete "$INSTDIR\qxtool.exe"
  Delete "$INSTDIR\${CONFIG_PROGRAM}"
  Delete "$INSTDIR\notify.wav"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay, and with them the folder.
  RMDir "$INSTDIR"

  ; The logon start, only while it still names this installation.
  ReadRegStr $R0 HKLM "${RUN_KEY}" "Velmar"
  ${If} $R0 == '"$INSTDIR\Velmar.exe"'
    DeleteRegValue HKLM "${RUN_KEY}" "Velmar"
  ${EndIf}

  ; Orvwake's copy beside the monitor program, and its logon start while it still names that copy.
  ReadRegStr $R2 HKLM "${UNINSTALL_KEY}" "OrvwakeFolder"
  ${If} $R2 != ""
    Delete "$R2\Orvwake.exe"
    ReadRegStr $R0 HKLM "${RUN_KEY}" "Orvwake"
    ${If} $R0 == '"$R2\Orvwake.exe"'
      DeleteRegValue HKLM "${RUN_KEY}" "Orvwake"
    ${EndIf}
  ${EndIf}

  ; "Exe" only while it still names the configuration program of this installation.
  ReadRegStr $R0 HKLM "${SETTINGS_KEY}" "Exe"
  ${If} $R0 == "$INSTDIR\${CONFIG_PROGRAM}"
    DeleteRegValue HKLM "${SETTINGS_KEY}" "Exe"
  ${EndIf}

  SetShellVarContext all
  Delete "${START_MENU}\Tollivandrian.lnk"
  RMDir "${START_MENU}"

  ; The data folder goes only when this installer made it and nothing is left in it.
  ReadRegDWORD $R1 HKLM "${UNINSTALL_KEY}" "MadeDataFolder"
  ${If} $R1 == 1
    RMDir "${DATA_DIR}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Also remove the settings, calendar entries, activity log and backups" SecPurge
  DeleteRegKey HKLM "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Vondrel"
  SetFileAttributes "${LOG_FILE}" NORMAL
  Delete "${LOG_FILE}"
  RMDir /r "${DATA_DIR}"
SectionEnd

; After the sections: it selects one of them.
Function un.onInit
!if ${NSIS_PTR_SIZE} > 4
  SetRegView 64
!endif
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPurge}
  ${EndIf}
FunctionEnd

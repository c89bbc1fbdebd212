@echo off
rem Recodes every *.txt file of a directory with kirtran, one run per file.
rem
rem   recode-all.cmd [/dos|/utf8] [DIR [OUTDIR]]
rem
rem DIR is the current directory when none is given.  Without OUTDIR each
rem file is recoded in place (kirtran /off); with OUTDIR the recoded text goes
rem there under the same name, replacing a file of that name without asking
rem (OUTDIR is made when missing).  /dos recodes from 1251 to 866 instead of
rem from 866 to 1251, /utf8 from 866 or 1251 into UTF-8; a file in UTF-8
rem goes into 1251, or 866 with /dos.  The option is passed on to kirtran.
rem
rem Symbolic links (and other reparse points) are skipped, so each file is
rem recoded once and none outside the directory.  kirtran runs in the
rem directory that receives the output, so its temporary file is made there.
rem
rem One line per file: "recoded", "unchanged" (already in the code page the
rem run makes, or UTF-8 with /utf8: kirtran leaves it as it is) or "FAILED"
rem with the reason; then the files that failed with their exit codes.  Safe
rem to run again: a rerun over a directory finds every file unchanged and
rem changes no byte.  ERRORLEVEL: 0 when no file failed, 1 when any failed,
rem 2 for a wrong command line (/dos and /utf8 together too).  KIRTRAN names
rem the program; by default kirtran.exe beside this script, else kirtran.exe
rem on the PATH.
rem
rem A file name may hold blanks, "&", "^", "%", "!" and parentheses.  So
rem names are expanded only inside double quotes, and only on lines outside
rem parenthesised blocks (a block is expanded whole before it runs, which
rem would read ERRORLEVEL too early); delayed expansion stays off, as it
rem would take "!" in a name for a variable.

setlocal EnableExtensions DisableDelayedExpansion

rem The code page the texts go into: /dos or /utf8, one of them at most.
set "TARGET="
if /i "%~1"=="/dos" set "TARGET=/dos"
if /i "%~1"=="/utf8" set "TARGET=/utf8"
if defined TARGET shift
if defined TARGET if /i "%~1"=="/dos" goto usage
if defined TARGET if /i "%~1"=="/utf8" goto usage
if not "%~3"=="" goto usage
set "SRC=%~1"
set "DEST=%~2"
if not defined SRC set "SRC=."

set "PROGRAM=%KIRTRAN%"
if not defined PROGRAM if exist "%~dp0kirtran.exe" set "PROGRAM=%~dp0kirtran.exe"
if not defined PROGRAM set "PROGRAM=kirtran.exe"
set "FOUND="
if exist "%PROGRAM%" set "FOUND=%PROGRAM%"
if not defined FOUND for %%P in ("%PROGRAM%") do set "FOUND=%%~$PATH:P"
if not defined FOUND goto no_program

rem Both directories as full paths: the files are found from inside DIR.
if not exist "%SRC%\*" goto no_source
for %%D in ("%SRC%\.") do set "SRC_PATH=%%~fD"
if not defined DEST goto dest_ready
for %%D in ("%DEST%\.") do set "DEST=%%~fD"
if not exist "%DEST%\*" mkdir "%DEST%" 2>nul
if not exist "%DEST%\*" goto no_dest
:dest_ready

set "LIST=%TEMP%\recode-all-%RANDOM%%RANDOM%.txt"
set "REPORT=%LIST:.txt=-report.txt%"
type nul >"%LIST%" 2>nul
if not exist "%LIST%" goto no_list

rem Never recode the files of another directory than the one asked for.
pushd "%SRC_PATH%" 2>nul
if /i not "%CD%"=="%SRC_PATH%" goto no_source
set /a TOTAL=0, FAILED=0, UNCHANGED=0
rem A plain FOR lists files only.  A short 8.3 name can match *.txt for a
rem longer extension: such a file is left out.  :link tells a symbolic link
rem by its attributes (an "l" in the ninth place).  The program is run with
rem the names straight from FOR, and :note reads its exit code and its
rem report.
for %%F in (*.txt) do (
  set "NAME=%%~nxF"
  set "ATTRIBUTES=%%~aF"
  call :link
  if /i "%%~xF"==".txt" if not defined LINK (
    if defined DEST (
      "%PROGRAM%" /off %TARGET% "%SRC_PATH%\%%~nxF" "%DEST%\%%~nxF" <nul >"%REPORT%" 2>&1
      call :note
    ) else (
      "%PROGRAM%" /off %TARGET% "%%~fF" <nul >"%REPORT%" 2>&1
      call :note
    )
  )
)
popd

del "%REPORT%" 2>nul
if %TOTAL%==0 goto none
if %FAILED%==0 goto all_done
echo %FAILED% of %TOTAL% files failed (exit code, name):
type "%LIST%"
del "%LIST%" 2>nul
endlocal & exit /b 1

:none
echo no *.txt files in "%SRC%"
del "%LIST%" 2>nul
endlocal & exit /b 0

:all_done
set /a RECODED=TOTAL-UNCHANGED
echo %TOTAL% files: %RECODED% recoded, %UNCHANGED% unchanged
del "%LIST%" 2>nul
endlocal & exit /b 0


rem Sets LINK when ATTRIBUTES are a symbolic link's, and says so.
:link
set "LINK="
if "%ATTRIBUTES:~8,1%"=="l" set "LINK=1"
if defined LINK echo skipped "%NAME%": a symbolic link
exit /b 0


rem Prints the line for the file NAME whose run has just ended.  The report
rem (code page 866) of a text left unchanged names its code page, or UTF-8,
rem followed by a colon, which no file name holds; a refused text's cause is
rem the line after the message.
:note
set "CODE=%ERRORLEVEL%"
set /a TOTAL+=1
if not "%CODE%"=="0" goto note_failed
find " 1251: " "%REPORT%" >nul 2>&1
if not errorlevel 1 goto note_unchanged
find " 866: " "%REPORT%" >nul 2>&1
if not errorlevel 1 goto note_unchanged
find " UTF-8: " "%REPORT%" >nul 2>&1
if not errorlevel 1 goto note_unchanged
echo recoded   "%NAME%"
exit /b 0
:note_unchanged
set /a UNCHANGED+=1
echo unchanged "%NAME%"
exit /b 0
:note_failed
set /a FAILED+=1
call :meaning %CODE%
set "CAUSE="
for /f "usebackq skip=3 delims=" %%L in ("%REPORT%") do if not defined CAUSE set "CAUSE=%%L"
if "%CAUSE%"==" : : : :" set "CAUSE="
if not defined CAUSE echo FAILED    "%NAME%": %MEANING%
if defined CAUSE echo FAILED    "%NAME%": %MEANING% ^(%CAUSE%^)
>>"%LIST%" echo   %CODE%  "%NAME%"
exit /b 0


rem Sets MEANING to what exit code %1 means.
:meaning
set "MEANING=failed"
if "%~1"=="801" set "MEANING=command line wrong"
if "%~1"=="802" set "MEANING=input file not found"
if "%~1"=="803" set "MEANING=input file empty"
if "%~1"=="804" set "MEANING=not a text file of the supported form"
if "%~1"=="805" set "MEANING=input file cannot be opened or read"
if "%~1"=="806" set "MEANING=temporary file cannot be created"
if "%~1"=="807" set "MEANING=writing the temporary file failed"
if "%~1"=="808" set "MEANING=output directory missing"
if "%~1"=="809" set "MEANING=output file cannot be replaced"
if "%~1"=="9009" set "MEANING=the program was not found"
exit /b 0


:usage
echo usage: recode-all.cmd [/dos^|/utf8] [DIR [OUTDIR]]>&2
endlocal & exit /b 2

:no_source
echo recode-all.cmd: no directory "%SRC%">&2
del "%LIST%" 2>nul
endlocal & exit /b 2

:no_dest
echo recode-all.cmd: cannot make the directory "%DEST%">&2
endlocal & exit /b 2

:no_program
echo recode-all.cmd: "%PROGRAM%" not found (set KIRTRAN to the program)>&2
endlocal & exit /b 2

:no_list
echo recode-all.cmd: cannot write a file in the TEMP directory>&2
endlocal & exit /b 2

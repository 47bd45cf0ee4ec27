/* Leaves a mark in the process that loads it the ordinary way: language libraries are opened as data,
   so this must never run when it lies in the language folder. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableW(L"DUV_LANGUAGE_CODE_RAN", L"1");
  return TRUE;
}

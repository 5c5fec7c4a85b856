// Fuzzes the shader assembler over arbitrary text: it must report errors, never
// crash, and whatever it accepts must be accepted by nothing less than a clean
// error or success.
#include <string>

#include "d3dx8/d3dx8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ID3DXBuffer *constants = nullptr, *code = nullptr, *errors = nullptr;
  HRESULT hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), 0, &constants, &code, &errors);
  if (hr == D3D_OK && (!code || errors)) __builtin_trap();
  if (hr != D3D_OK && code) __builtin_trap();
  if (constants) constants->Release();
  if (code) code->Release();
  if (errors) errors->Release();
  return 0;
}

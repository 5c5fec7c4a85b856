// Placeholder unit so the library links before its components exist.
namespace TRV { const char* LIB_ModuleName() { return "TrvLib"; } }

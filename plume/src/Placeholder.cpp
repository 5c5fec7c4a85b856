namespace PLUME { int LIB_PlaceholderUnit() { return 0; } }

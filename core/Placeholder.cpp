// Keeps the library non-empty until the core sources land.
namespace { [[maybe_unused]] int placeholder = 0; }

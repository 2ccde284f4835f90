// Compiles the test programs' precompiled GoogleTest headers; nothing else.

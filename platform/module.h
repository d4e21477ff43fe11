// module.h - QZWUTIL as a built-in module of the platform (module.cpp).
#ifndef QZW_PLATFORM_MODULE_H
#define QZW_PLATFORM_MODULE_H

// Makes QZWUTIL known to the platform's loader under the name "QZWUTIL", so that a module
// file with builtin=QZWUTIL loads it. A program that loads the library (the tool, the
// tests, the benchmarks, the fuzz targets) calls it once before its first LoadLibrary;
// calling it again changes nothing. The shared module runs it as it is loaded and does not
// export it.
extern "C" void RegisterQzwutilModule(void);

#endif

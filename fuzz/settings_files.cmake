# The reader of both file kinds lives in the settings library; instrument it.
target_compile_options(vireo_settings PRIVATE -fsanitize=fuzzer-no-link)
vireo_add_fuzzer(fuzz_settings_files SOURCES settings_files.cpp LIBS vireo_settings vireo_input vireo_host)

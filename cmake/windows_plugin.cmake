# The Windows-only parts of the plug-in library EnvelopeFilter.dll: the export of `main` by a
# module-definition file, the entry notification, the version resource, and a runtime linked in
# statically, so that the library needs nothing but Windows' own DLLs, with operator new and delete
# of its own.
enable_language(RC)
target_sources(EnvelopeFilter PRIVATE
  ${PROJECT_SOURCE_DIR}/frame/dll_allocation.cpp
  ${PROJECT_SOURCE_DIR}/frame/dll_entry.cpp
  ${PROJECT_SOURCE_DIR}/frame/version.rc
  ${PROJECT_SOURCE_DIR}/frame/exports.def)
target_link_options(EnvelopeFilter PRIVATE -static -static-libgcc -static-libstdc++)

# Run by cpack's External generator on the staged tree: packs it with
# packaging/zip_tree.py, which dates and orders every member the same way
# each time (cpack's own ZIP records the builder's uid and local time).
set(zip ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
execute_process(
  COMMAND ${CPACK_PYTHON} ${CPACK_ZIP_TREE} --root ${CPACK_TEMPORARY_DIRECTORY} --top ${CPACK_PACKAGE_FILE_NAME}
          --date ${CPACK_SOURCE_DATE_EPOCH} --output ${zip}
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})

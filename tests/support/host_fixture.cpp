/*
 * Fills the host options that tests start from; test_options_with() builds on test_options() and
 * so keeps its default language, resources and text conversion.
 */
#include "tests/support/host_fixture.h"

kavri::host_options test_options(int language) {
  kavri::host_options o;
  o.language = language;
  o.resources_dir = ORMO_RESOURCES_DIR;
  o.conversion = kavri::text_conversion::cp932;
  return o;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

kavri::host_options test_options_with(std::vector<qz::uuid_class> peers) {
  kavri::host_options o = test_options();
  o.installed_plugins = std::move(peers);
  return o;
}

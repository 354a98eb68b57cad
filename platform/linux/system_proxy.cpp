#include "platform/system.h"

#include <cstdlib>

namespace platform {
namespace {

/// The host:port part of a proxy setting such as "http://user:secret@proxy.lan:3128/".
std::string serverOf(std::string_view setting) {
    const std::size_t scheme = setting.find("://");
    if (scheme != std::string_view::npos)
        setting.remove_prefix(scheme + 3);
    const std::size_t path = setting.find_first_of("/?#");
    if (path != std::string_view::npos)
        setting = setting.substr(0, path);
    const std::size_t credentials = setting.rfind('@');
    if (credentials != std::string_view::npos)
        setting.remove_prefix(credentials + 1);
    while (!setting.empty() && (setting.front() == ' ' || setting.front() == '\t'))
        setting.remove_prefix(1);
    while (!setting.empty() &&
           (setting.back() == ' ' || setting.back() == '\t' || setting.back() == '\r' || setting.back() == '\n'))
        setting.remove_suffix(1);
    return std::string(setting);
}

} // namespace

SystemProxy readSystemProxy() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        SystemProxy proxy;
        proxy.server = serverOf(value);
        proxy.enabled = !proxy.server.empty();
        return proxy;
    }
    return {};
}

} // namespace platform

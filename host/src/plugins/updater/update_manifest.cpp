#include "plugins/updater/update_manifest.hpp"

#include "plugins/updater/update_error.hpp"

namespace folioray {

namespace {

using OrderedJson = nlohmann::ordered_json;

[[noreturn]] void invalid(std::string_view detail) {
    throw UpdateError("Manifesto degli aggiornamenti non valido: " + std::string(detail));
}

const OrderedJson* member(const OrderedJson& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string requiredString(const OrderedJson& object, const char* key, std::string_view where) {
    const OrderedJson* value = member(object, key);
    if (!value) invalid("manca \"" + std::string(key) + "\"" + std::string(where));
    if (!value->is_string() || value->get_ref<const std::string&>().empty())
        invalid("\"" + std::string(key) + "\"" + std::string(where) + " deve essere un testo non vuoto");
    return value->get<std::string>();
}

std::optional<std::string> optionalString(const OrderedJson& object, const char* key) {
    const OrderedJson* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) invalid("\"" + std::string(key) + "\" deve essere un testo");
    return value->get<std::string>();
}

bool isHttpUrl(std::string_view url) {
    for (std::string_view scheme : {"https://", "http://"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    return false;
}

}  // namespace

UpdateManifest parseUpdateManifest(std::string_view text) {
    OrderedJson doc = OrderedJson::parse(text, nullptr, false);
    if (doc.is_discarded()) invalid("non è JSON");
    if (!doc.is_object()) invalid("serve un oggetto JSON");

    UpdateManifest manifest;
    const std::string versionText = requiredString(doc, "version", "");
    auto version = SemanticVersion::parse(versionText);
    if (!version) invalid("la versione \"" + versionText + "\" non segue il Semantic Versioning");
    manifest.version = std::move(*version);
    manifest.notes = optionalString(doc, "notes").value_or("");
    manifest.pubDate = optionalString(doc, "pub_date");

    const OrderedJson* platforms = member(doc, "platforms");
    if (!platforms) invalid("manca \"platforms\"");
    if (!platforms->is_object()) invalid("\"platforms\" deve essere un oggetto");
    for (const auto& [name, entry] : platforms->items()) {
        const std::string where = " per " + name;
        if (!entry.is_object()) invalid("la voce" + where + " deve essere un oggetto");
        UpdatePackageEntry package{requiredString(entry, "url", where), requiredString(entry, "signature", where)};
        if (!isHttpUrl(package.url)) invalid("\"url\"" + where + " deve essere un indirizzo http o https");
        manifest.platforms.emplace(name, std::move(package));
    }
    manifest.raw = std::move(doc);
    return manifest;
}

const UpdatePackageEntry& packageFor(const UpdateManifest& manifest, std::string_view platform) {
    auto it = manifest.platforms.find(platform);
    if (it == manifest.platforms.end())
        throw UpdateError("La versione " + manifest.version.toString() + " non offre un pacchetto per questa piattaforma (" +
                          std::string(platform) + ")");
    return it->second;
}

}  // namespace folioray

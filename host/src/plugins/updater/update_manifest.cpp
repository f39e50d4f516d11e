/*
 * Turns the text of an update manifest into an UpdateManifest and picks the package for one
 * platform. Parsing has two stages: the text must be JSON, then from_json checks its shape field
 * by field. Helpers report a wrong shape by throwing, and parseUpdateManifest catches that, so
 * callers receive an Error with a common prefix.
 */
#include "plugins/updater/update_manifest.hpp"

#include "core/json_read.hpp"

namespace folioray {

namespace {

// Being noreturn, it lets callers use a pointer or optional right after the check that calls it.
[[noreturn]] void invalid(std::string detail) { throw JsonShapeError(std::move(detail)); }

// A key set to null counts as absent, so callers have a single case to handle.
const PageJson* member(const PageJson& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The where text is added after the key to place the fault, as in: manca "url" per linux-x86_64.
// It is empty for fields at the top level.
std::string requiredText(const PageJson& object, const char* key, std::string_view where) {
    const PageJson* value = member(object, key);
    if (!value) invalid("manca \"" + std::string(key) + "\"" + std::string(where));
    if (!value->is_string() || value->get_ref<const std::string&>().empty())
        invalid("\"" + std::string(key) + "\"" + std::string(where) + " deve essere un testo non vuoto");
    return value->get<std::string>();
}

// Only an absent or null field gives nullopt. A value of another type is an error, while an empty
// text is accepted.
std::optional<std::string> optionalText(const PageJson& object, const char* key) {
    const PageJson* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) invalid("\"" + std::string(key) + "\" deve essere un testo");
    return value->get<std::string>();
}

bool isHttpUrl(std::string_view url) {
    for (std::string_view scheme : {"https://", "http://"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    return false;
}

// The entry of the platform `name`; its texts say which platform it is.
UpdatePackageEntry packageEntry(const PageJson& entry, const std::string& name) {
    const std::string where = " per " + name;
    if (!entry.is_object()) invalid("la voce" + where + " deve essere un oggetto");
    // Braced initializers are evaluated in order, so a missing url is reported before a missing
    // signature.
    UpdatePackageEntry package{requiredText(entry, "url", where), requiredText(entry, "signature", where)};
    if (!isHttpUrl(package.url)) invalid("\"url\"" + where + " deve essere un indirizzo http o https");
    return package;
}

}  // namespace

// Read by PageJson::get<UpdateManifest>(); a wrong shape throws
// JsonShapeError with the detail, which parseUpdateManifest turns into its
// error.
void from_json(const PageJson& doc, UpdateManifest& manifest) {
    if (!doc.is_object()) invalid("serve un oggetto JSON");
    const std::string versionText = requiredText(doc, "version", "");
    auto version = SemanticVersion::parse(versionText);
    if (!version) invalid("la versione \"" + versionText + "\" non segue il Semantic Versioning");
    manifest.version = std::move(*version);
    manifest.notes = optionalText(doc, "notes").value_or("");
    manifest.pubDate = optionalText(doc, "pub_date");

    const PageJson* platforms = member(doc, "platforms");
    if (!platforms) invalid("manca \"platforms\"");
    if (!platforms->is_object()) invalid("\"platforms\" deve essere un oggetto");
    // Every entry is checked, not just the one for the running platform, so one malformed entry
    // rejects the whole manifest. An empty object passes here, and packageFor then reports that
    // there is no package.
    for (const auto& [name, entry] : platforms->items()) manifest.platforms.emplace(name, packageEntry(entry, name));
}

Result<UpdateManifest> parseUpdateManifest(std::string_view text) {
    const std::string_view prefix = "Manifesto degli aggiornamenti non valido: ";
    // The last argument turns off parse exceptions; malformed text yields a discarded value
    // instead, tested on the next line.
    PageJson doc = PageJson::parse(text, nullptr, false);
    if (doc.is_discarded()) return Error{std::string(prefix) + "non è JSON"};
    try {
        auto manifest = doc.get<UpdateManifest>();
        // The document is moved only after get has finished reading it.
        manifest.raw = std::move(doc);
        return manifest;
    } catch (const JsonShapeError& e) {
        return Error{std::string(prefix) + e.what()};
    }
}

// Platform names must match exactly. A missing one is an ordinary error that names the offered
// version and the platform sought.
Result<UpdatePackageEntry> packageFor(const UpdateManifest& manifest, std::string_view platform) {
    auto it = manifest.platforms.find(platform);
    if (it == manifest.platforms.end())
        return Error{"La versione " + manifest.version.toString() + " non offre un pacchetto per questa piattaforma (" +
                     std::string(platform) + ")"};
    return it->second;
}

}  // namespace folioray

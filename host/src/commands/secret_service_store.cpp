/*
 * Keeps credentials in the desktop keyring through libsecret's blocking calls. open() checks the
 * two names and returns an entry object without touching the keyring; the entry's methods then
 * find their item by service and user name. An optional URL is stored beside the secret as a third
 * attribute, which is read back but never used to search. Storing first removes what the same user
 * already had. The two reading calls can be cancelled through a stop token, and an entry that does
 * not exist is an empty result, not an error.
 */
#include "commands/secret_service_store.hpp"

#include <memory>

#include <libsecret/secret.h>

#include "commands/unicode_text.hpp"
#include "core/glib_ptr.hpp"

namespace folioray {

namespace {

// Built once, on first use, and kept for the life of the process, so the returned pointer stays
// valid for every call.
const SecretSchema* credentialSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.orvel.folioray.Credential";
        // Leaves the schema name out of matching, so that items stored under another schema name
        // are found by their attributes.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // libsecret checks attributes against the schema, so the URL has to be declared here
        // before it can be stored.
        s.attributes[2] = {"baseUrl", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The null name ends the attribute list.
        s.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct PasswordFree {
    // Wipes the secret before freeing it.
    void operator()(gchar* p) const { secret_password_free(p); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

Error storeFailure(const GError* error) {
    // g_error_matches returns false for a null error, so a call that failed without setting one
    // falls through to the "errore sconosciuto" text.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return Error{"Operazione sul portachiavi di sistema annullata"};
    return Error{std::string("Errore del portachiavi di sistema: ") +
                 (error && error->message ? error->message : "errore sconosciuto")};
}

bool usableAsAttribute(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

class SecretServiceEntry final : public CredentialEntry {
public:
    SecretServiceEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}

    Result<void> setSecret(std::string_view secret, std::optional<std::string_view> boundUrl) override {
        // libsecret takes the secret as a C string: a NUL would cut it short.
        if (secret.find('\0') != std::string_view::npos)
            return Error{"Il portachiavi di sistema non accetta caratteri nulli nel segreto"};
        // Both checks come before remove(), so a refused secret or URL leaves the stored entry as
        // it was.
        if (boundUrl && !usableAsAttribute(*boundUrl)) return Error{"Indirizzo non valido per il portachiavi di sistema"};
        const std::string label = user_ == kProxyCredentialUser ? std::string("Folioray: password del proxy")
                                                                : "Folioray: chiave API (" + user_ + ")";
        const SecretString text{std::string(secret)};
        // An entry stored with other attributes would not be replaced but
        // kept beside the new one: remove every entry of this user first.
        if (auto removed = remove(); !removed) return Error{removed.error()};
        // The table keeps only a pointer to this text, so the copy has to live until the store
        // call returns.
        const std::string url(boundUrl.value_or(""));
        GHashTablePtr table = attributes();
        // Without a URL the key is left out altogether, and boundUrl() later returns no value. An
        // empty URL is stored as an empty string and stays distinct from none.
        if (boundUrl) g_hash_table_insert(table.get(), const_cast<char*>("baseUrl"), const_cast<char*>(url.c_str()));
        GErrorPtr error;
        if (!secret_password_storev_sync(credentialSchema(), table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                         text.c_str(), nullptr, out(error)))
            return storeFailure(error.get());
        return {};
    }

    Result<std::optional<std::string>> boundUrl(std::stop_token stop) override {
        GObjectPtr<GCancellable> cancellable(g_cancellable_new());
        // Runs on the thread that requests the stop, or at once if the stop came earlier. Declared
        // after the cancellable, it is destroyed first, and its destructor waits for a running
        // callback, so the raw pointer stays valid.
        std::stop_callback onStop(stop, [c = cancellable.get()] { g_cancellable_cancel(c); });
        GErrorPtr error;
        // With no search flags libsecret returns only the first match and does not load its
        // secret.
        GList* found = secret_password_searchv_sync(credentialSchema(), attributes().get(), SECRET_SEARCH_NONE,
                                                    cancellable.get(), out(error));
        std::unique_ptr<GList, ObjectListFree> items(found);
        if (error) return storeFailure(error.get());
        if (!items) return std::optional<std::string>();
        GHashTablePtr itemAttributes(secret_retrievable_get_attributes(SECRET_RETRIEVABLE(items->data)));
        // The string belongs to the table, so it is copied into the result before the table is
        // released.
        const auto* url = static_cast<const char*>(g_hash_table_lookup(itemAttributes.get(), "baseUrl"));
        return url ? std::optional<std::string>(url) : std::nullopt;
    }

    Result<std::optional<SecretString>> secret(std::stop_token stop) override {
        GObjectPtr<GCancellable> cancellable(g_cancellable_new());
        std::stop_callback onStop(stop, [c = cancellable.get()] { g_cancellable_cancel(c); });
        GErrorPtr error;
        PasswordPtr password(
            secret_password_lookupv_sync(credentialSchema(), attributes().get(), cancellable.get(), out(error)));
        if (error) return storeFailure(error.get());
        if (!password) return std::optional<SecretString>();
        return std::optional<SecretString>(SecretString(std::string(password.get())));
    }

    Result<bool> remove() override {
        GErrorPtr error;
        const bool removed = secret_password_clearv_sync(credentialSchema(), attributes().get(), nullptr, out(error));
        // The error is checked first because false alone is ambiguous: without an error it only
        // means that there was nothing to remove.
        if (error) return storeFailure(error.get());
        return removed;
    }

private:
    // Borrows the strings of this entry, which outlive every call.
    GHashTablePtr attributes() const {
        // The URL is left out on purpose, so lookups and removal match the entry whatever URL it
        // was stored with.
        GHashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service_.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(user_.c_str()));
        return table;
    }

    std::string service_;
    std::string user_;
};

}  // namespace

Result<std::unique_ptr<CredentialEntry>> SecretServiceStore::open(std::string_view service, std::string_view user) {
    // Attribute values travel over D-Bus as strings: they must be UTF-8 and
    // free of NUL, or two different names could select the same entry.
    if (!usableAsAttribute(service) || !usableAsAttribute(user))
        return Error{"Nome non valido per una voce del portachiavi di sistema"};
    return std::unique_ptr<CredentialEntry>(
        std::make_unique<SecretServiceEntry>(std::string(service), std::string(user)));
}

std::unique_ptr<CredentialStore> makePlatformCredentialStore() { return std::make_unique<SecretServiceStore>(); }

}  // namespace folioray

#include "commands/secret_service_store.hpp"

#include <memory>

#include <libsecret/secret.h>

#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

const SecretSchema* credentialSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.orvel.folioray.Credential";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct PasswordFree {
    // Wipes the secret before freeing it.
    void operator()(gchar* p) const { secret_password_free(p); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

CredentialError storeFailure(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return CredentialError::failure("Operazione sul portachiavi di sistema annullata");
    return CredentialError::failure(std::string("Errore del portachiavi di sistema: ") +
                                    (error && error->message ? error->message : "errore sconosciuto"));
}

bool usableAsAttribute(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

class SecretServiceEntry final : public CredentialEntry {
public:
    SecretServiceEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}

    CredentialStatus setSecret(std::string_view secret) override {
        // libsecret takes the secret as a C string: a NUL would cut it short.
        if (secret.find('\0') != std::string_view::npos)
            return CredentialError::failure("Il portachiavi di sistema non accetta caratteri nulli nel segreto");
        const std::string label = "Folioray: chiave API (" + user_ + ")";
        const SecretString text{std::string(secret)};
        GError* raw = nullptr;
        const gboolean stored = secret_password_storev_sync(credentialSchema(), attributes().get(),
                                                            SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                            nullptr, &raw);
        ErrorPtr error(raw);
        if (!stored) return storeFailure(error.get());
        return std::monostate{};
    }

    CredentialResult<SecretString> secret(std::stop_token stop) override {
        std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
        std::stop_callback onStop(stop, [c = cancellable.get()] { g_cancellable_cancel(c); });
        GError* raw = nullptr;
        PasswordPtr password(secret_password_lookupv_sync(credentialSchema(), attributes().get(), cancellable.get(), &raw));
        ErrorPtr error(raw);
        if (error) return storeFailure(error.get());
        if (!password) return CredentialError::noEntry();
        return SecretString(std::string(password.get()));
    }

    CredentialStatus remove() override {
        GError* raw = nullptr;
        const gboolean removed = secret_password_clearv_sync(credentialSchema(), attributes().get(), nullptr, &raw);
        ErrorPtr error(raw);
        if (error) return storeFailure(error.get());
        if (!removed) return CredentialError::noEntry();
        return std::monostate{};
    }

private:
    // Borrows the strings of this entry, which outlive every call.
    std::unique_ptr<GHashTable, HashTableUnref> attributes() const {
        std::unique_ptr<GHashTable, HashTableUnref> table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service_.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(user_.c_str()));
        return table;
    }

    std::string service_;
    std::string user_;
};

}  // namespace

CredentialResult<std::unique_ptr<CredentialEntry>> SecretServiceStore::open(std::string_view service,
                                                                            std::string_view user) {
    // Attribute values travel over D-Bus as strings: they must be UTF-8 and
    // free of NUL, or two different names could select the same entry.
    if (!usableAsAttribute(service) || !usableAsAttribute(user))
        return CredentialError::failure("Nome non valido per una voce del portachiavi di sistema");
    return std::unique_ptr<CredentialEntry>(
        std::make_unique<SecretServiceEntry>(std::string(service), std::string(user)));
}

std::unique_ptr<CredentialStore> makePlatformCredentialStore() { return std::make_unique<SecretServiceStore>(); }

}  // namespace folioray

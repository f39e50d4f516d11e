#include "core/system_error_text.hpp"

#include <cerrno>

namespace folioray {

std::string systemErrorText(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ENOENT: return "file o cartella inesistente";
        case EACCES:
        case EPERM: return "permesso negato";
        case EISDIR: return "è una cartella";
        case ENOTDIR: return "non è una cartella";
        case EEXIST: return "esiste già";
        case ENOTEMPTY: return "la cartella non è vuota";
        case ENOSPC: return "spazio su disco esaurito";
        case EDQUOT: return "quota disco superata";
        case EROFS: return "file system in sola lettura";
        case ELOOP: return "troppi collegamenti simbolici";
        case ENAMETOOLONG: return "nome troppo lungo";
        case EXDEV: return "non si può spostare su un altro disco";
        case EIO: return "errore di input/output";
        case EBUSY: return "risorsa occupata";
        case EINVAL: return "non è un file normale";
        default: break;
        }
    }
    return ec.message();
}

std::string lastSystemErrorText() { return systemErrorText(std::error_code(errno, std::generic_category())); }

}  // namespace folioray

#include "shell/message_gate.hpp"

#include "shell/navigation_policy.hpp"
#include "shell/reply_envelope.hpp"

namespace folioray {

void MessageGate::receive(std::optional<std::string_view> message, std::function<void(const std::string&)> reply) {
    auto answer = [&backend = backend_, reply = std::move(reply)](const CommandResult& result) {
        // As JSON text, parsed by the page: a large reply crosses as one
        // string instead of an object graph copied value by value between
        // the processes.
        const std::string text = pageJsonText(replyEnvelope(result));
        reply(text);
        if (text.size() >= kLargeMessage) backend.returnFreedMemorySoon();
    };
    if (!isAppPage(backend_.mainFrameUri(), appOrigin_))
        return answer(Error{"Il bridge risponde solo alla pagina di Folioray"});
    if (!message) return answer(Error{"Messaggio non valido dalla pagina: attesa una stringa JSON"});
    if (message->size() >= kLargeMessage) backend_.returnFreedMemorySoon();
    bridge_.handleMessage(*message, answer);
}

}  // namespace folioray

/*
 * Carries out the steps CloseProtocol chooses: a request starts the timer and asks the page, and
 * the page's answer, the time-out and the user's reply all lead through take.
 */
#include "shell/close_flow.hpp"

#include <cstdio>

namespace folioray {

void CloseFlow::request() {
    // A repeated request while one is pending stops here, so it starts no second timer or
    // question.
    if (protocol_.requested() != CloseProtocol::Step::askPage) return;
    pageTimeLimit_ = backend_.startTimer(CloseProtocol::kPageTimeLimit, [this] {
        std::fprintf(stderr, "folioray: la pagina non ha risposto in tempo alla chiusura\n");
        take(protocol_.timedOut());
    });
    backend_.callPageFunction(CloseProtocol::kFlushScript, [this](bool allSaved) {
        if (protocol_.closed()) return;
        pageTimeLimit_.reset();  // the page answered: no more waiting
        take(protocol_.pageFlushed(allSaved));
    });
}

void CloseFlow::take(CloseProtocol::Step step) {
    if (step == CloseProtocol::Step::close) return backend_.closeWindow();
    if (step != CloseProtocol::Step::askUser) return;
    backend_.askCloseUnsaved([this](bool closeAnyway) { take(protocol_.userAnswered(closeAnyway)); });
}

}  // namespace folioray

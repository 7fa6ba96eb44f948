// The user at the authentication dialog and the message boxes, for tests: answers given in
// order, questions recorded.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/auth_manager.h"

namespace testsupport {

struct ScriptedUser {
    struct Answer {
        bool ok;
        std::string user;
        std::string password;
    };
    std::deque<Answer> credentials;
    std::deque<bool> yesNo;
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    // Runs once, while the dialog is next open (a nested event loop's other requests).
    std::function<void()> whileAsking;

    CAuthPrompts Prompts() {
        CAuthPrompts p;
        p.askCredentials = [this](const std::string& prompt, std::string& user,
                                  std::string& password) {
            prompts.push_back(prompt);
            if (whileAsking) {
                const std::function<void()> once = std::move(whileAsking);
                whileAsking = nullptr;
                once();
            }
            if (credentials.empty()) return false;
            const Answer a = credentials.front();
            credentials.pop_front();
            user = a.user;
            password = a.password;
            return a.ok;
        };
        p.message = [this](const std::string& t) { messages.push_back(t); };
        p.askYesNo = [this](const std::string& t) {
            questions.push_back(t);
            if (yesNo.empty()) return false;
            const bool y = yesNo.front();
            yesNo.pop_front();
            return y;
        };
        return p;
    }
};

}  // namespace testsupport

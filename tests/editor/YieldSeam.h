#pragma once
// A callback at every yield of the program to the message loop: the main
// window's, the editor's and the JAM driver's. Each yield then runs the loop.
// A test types keys there, as a person typing while a command runs.
#include "frmMailEditor.h"
#include "frmMain.h"
#include "jamBase.h"

#include <QCoreApplication>
#include <functional>

class YieldSeam {
public:
    explicit YieldSeam(std::function<void(int)> at) : m_at(std::move(at))
    {
        const auto yield = [this] {
            ++m_count;
            if (m_at)
                m_at(m_count);
            QCoreApplication::processEvents();
        };
        frmMain::setYieldHook(yield);
        frmMailEditor::yieldHook() = yield;
        jamBase::setYieldHook(yield);
    }
    ~YieldSeam()
    {
        frmMain::setYieldHook({});
        frmMailEditor::yieldHook() = {};
        jamBase::setYieldHook([] { QCoreApplication::processEvents(); });
    }
    YieldSeam(const YieldSeam &) = delete;
    YieldSeam &operator=(const YieldSeam &) = delete;
    int count() const { return m_count; }

private:
    std::function<void(int)> m_at;
    int m_count = 0;
};

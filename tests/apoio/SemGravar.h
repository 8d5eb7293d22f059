#pragma once
// Makes a folder refuse writes the way it does for a user who set it read-only, also when the tests
// run as root.
//
// chmod alone proves nothing under root: CAP_DAC_OVERRIDE writes through any mode, so the save would
// succeed. A file where the folder goes, or a folder where config.txt goes, fails for root too, but
// for another reason than the one users meet ("read-only folder"), and the message would differ. So
// this thread gives up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH in its effective set: root then obeys
// the modes as an ordinary user does, and the capabilities stay permitted, to come back when the
// folder is writable again. Capabilities belong to a thread; the settings are written on the GUI
// thread, the one a test runs on. An ordinary user holds neither capability and only the modes act.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <optional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// This thread without the two capabilities, for its life.
class SemPrivilegio {
public:
    SemPrivilegio()
    {
        cabecalho_.version = _LINUX_CAPABILITY_VERSION_3;
        cabecalho_.pid = 0;
        syscall(SYS_capget, &cabecalho_, antes_);
        __user_cap_data_struct sem[2] = {antes_[0], antes_[1]};
        sem[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &cabecalho_, sem);
    }
    ~SemPrivilegio() { syscall(SYS_capset, &cabecalho_, antes_); }
    SemPrivilegio(const SemPrivilegio&) = delete;
    SemPrivilegio& operator=(const SemPrivilegio&) = delete;

private:
    __user_cap_header_struct cabecalho_{};
    __user_cap_data_struct antes_[2]{};
};

class SemGravar {
public:
    enum class Trava { pasta, arquivos, ambos };
    // `pasta`, every file directly in it, or both become read-only.
    explicit SemGravar(const QString& pasta, Trava trava = Trava::ambos)
        : pasta_(pasta), trava_(trava), privilegio_(std::in_place)
    {
        modos(false);
    }
    ~SemGravar() { liberar(); }
    SemGravar(const SemGravar&) = delete;
    SemGravar& operator=(const SemGravar&) = delete;

    // Whether what should refuse really does now (the fixture's own check).
    bool recusa() const
    {
        if (trava_ != Trava::arquivos) {
            QFile f(pasta_ + QStringLiteral("/.sonda"));
            if (f.open(QIODevice::WriteOnly)) {
                f.remove();
                return false;
            }
        }
        if (trava_ != Trava::pasta)
            for (const QFileInfo& i : QDir(pasta_).entryInfoList(QDir::Files | QDir::Hidden))
                if (QFile(i.filePath()).open(QIODevice::WriteOnly | QIODevice::Append))
                    return false;
        return true;
    }

    // The folder writable again, as the user fixes it.
    void liberar()
    {
        if (!privilegio_)
            return;
        modos(true);
        privilegio_.reset();
    }

private:
    void modos(bool gravavel)
    {
        const auto arquivo = gravavel ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                      : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto pasta = arquivo | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        const bool naPasta = trava_ != Trava::arquivos, nosArquivos = trava_ != Trava::pasta;
        // The folder last when closing it and first when opening it: its files stay reachable.
        if (gravavel && naPasta)
            QFile::setPermissions(pasta_, pasta);
        if (nosArquivos)
            for (const QFileInfo& i : QDir(pasta_).entryInfoList(QDir::Files | QDir::Hidden))
                QFile::setPermissions(i.filePath(), arquivo);
        if (!gravavel && naPasta)
            QFile::setPermissions(pasta_, pasta);
    }

    QString pasta_;
    Trava trava_;
    std::optional<SemPrivilegio> privilegio_;
};

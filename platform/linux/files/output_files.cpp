#include "platform/linux/files/output_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// What a path will write to: an existing file (dev, ino), or the entry
// `name` yet to be made in the directory (dev, ino).
struct file_identity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool device = false;  // a character device (/dev/null, a terminal): shared freely
};

bool same_file(const file_identity& a, const file_identity& b)
{
    return a.dev == b.dev && a.ino == b.ino && a.name == b.name && !a.device && !b.device;
}

struct planned_output {
    std::string target;   // the path, past any dangling symbolic links
    bool exists = false;
    bool regular = false;
    bool earlier_take = false;
    bool created = false;
    file_identity identity;
};

// Closes the output, and removes the file made for it only while that name
// still leads to the file veldran has open: one put in its place since is
// not veldran's to remove.
void take_back(output_file& output, planned_output& plan)
{
    struct stat opened, named;
    if (output.fd >= 0 && plan.created && fstat(output.fd, &opened) == 0 &&
        lstat(plan.target.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        unlink(plan.target.c_str());
    if (output.fd >= 0)
        close(output.fd);
    output.fd = -1;
    plan.created = false;
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link to a file not there yet creates that file; follow it to
// where the file will be.
std::string past_dangling_links(const std::string& path)
{
    // As many links as the kernel follows in one path (MAXSYMLINKS) before
    // it gives up with ELOOP.
    const int most_link_hops = 40;
    std::string target = path;
    struct stat found;
    for (int hops = 0; hops < most_link_hops; ++hops) {
        if (lstat(target.c_str(), &found) != 0 || !S_ISLNK(found.st_mode) ||
            stat(target.c_str(), &found) == 0)
            break;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0)
            break;
        std::string next(link, static_cast<size_t>(length));
        target = next[0] == '/' ? next : directory_of(target) + "/" + next;
    }
    return target;
}

const char* kind_of(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a pipe or FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device veldran cannot seek in";
}

// Each check returns false once it has refused.
struct opening {
    static const int count = 4;
    output_file* outputs[count];  // in the order the messages name them
    planned_output plans[count];
    setup_result result;

    // Nothing is left behind: what was opened is closed, what was made is
    // removed, and nothing existing has been emptied yet (but an earlier
    // take the user let go, when starting one of those failed).
    bool refuse(const std::string& problem)
    {
        for (int index = 0; index < count; ++index)
            take_back(*outputs[index], plans[index]);
        result = failed(problem);
        return false;
    }

    std::string file_name(int index) const
    {
        return std::string(outputs[index]->what) + " file '" + outputs[index]->path + "'";
    }

    std::string not_seekable(int index, mode_t mode) const
    {
        return "the " + file_name(index) + " is " + kind_of(mode) +
               "; a recording rewrites its header as it grows, so give " + outputs[index]->option +
               " a regular file";
    }

    // "'--wav take.wav'"
    std::string given(int index) const
    {
        return std::string("'") + outputs[index]->option + " " + outputs[index]->path + "'";
    }

    bool check_existing(int index, const struct stat& found)
    {
        output_file& output = *outputs[index];
        planned_output& plan = plans[index];
        if (S_ISDIR(found.st_mode))
            return refuse("cannot write the " + file_name(index) + ": " + strerror(EISDIR));
        if (output.needs_seekable_file && (S_ISFIFO(found.st_mode) || S_ISSOCK(found.st_mode)))
            return refuse(not_seekable(index, found.st_mode));
        // Opened as it is, not emptied: that waits until every output has
        // passed.  Non-blocking, so a FIFO without a reader cannot hang here.
        output.fd = open(plan.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (output.fd < 0 && errno == ENXIO && S_ISFIFO(found.st_mode))
            return refuse("nothing is reading the FIFO '" + output.path + "' given to " +
                          output.option + "; start its reader first");
        if (output.fd < 0)
            return refuse("cannot write the " + file_name(index) + ": " + strerror(errno));
        struct stat opened;
        if (fstat(output.fd, &opened) != 0)
            return refuse("cannot write the " + file_name(index) + ": " + strerror(errno));
        if (output.needs_seekable_file && S_ISCHR(opened.st_mode) &&
            lseek(output.fd, 0, SEEK_CUR) < 0)
            return refuse(not_seekable(index, opened.st_mode));
        fcntl(output.fd, F_SETFL, fcntl(output.fd, F_GETFL) & ~O_NONBLOCK);
        plan.exists = true;
        plan.regular = S_ISREG(opened.st_mode);
        // A device or a FIFO holds no take, and an empty file has nothing to lose.
        plan.earlier_take = output.holds_takes && plan.regular && opened.st_size > 0;
        plan.identity.dev = opened.st_dev;
        plan.identity.ino = opened.st_ino;
        plan.identity.device = S_ISCHR(opened.st_mode);
        return true;
    }

    bool check_new(int index)
    {
        planned_output& plan = plans[index];
        const std::string& target = plan.target;
        size_t slash = target.rfind('/');
        std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        if (name.empty())
            return refuse("cannot create the " + file_name(index) + ": " + strerror(EISDIR));
        std::string directory = directory_of(target);
        struct stat found;
        if (stat(directory.c_str(), &found) != 0)
            return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
        if (!S_ISDIR(found.st_mode))
            return refuse("cannot create the " + file_name(index) + ": " + strerror(ENOTDIR));
        if (access(directory.c_str(), W_OK | X_OK) != 0)
            return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
        plan.identity.dev = found.st_dev;
        plan.identity.ino = found.st_ino;
        plan.identity.name = name;
        return true;
    }

    bool check(int index)
    {
        planned_output& plan = plans[index];
        plan.target = past_dangling_links(outputs[index]->path);
        struct stat found;
        if (stat(plan.target.c_str(), &found) == 0)
            return check_existing(index, found);
        if (errno == ENOENT)
            return check_new(index);
        return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
    }

    bool check_each_is_its_own()
    {
        for (int index = 0; index < count; ++index) {
            if (outputs[index]->path.empty())
                continue;
            for (int other = 0; other < index; ++other)
                if (!outputs[other]->path.empty() &&
                    same_file(plans[other].identity, plans[index].identity))
                    return refuse(given(other) + " and " + given(index) +
                                  " are the same file; give each output a file of its own");
            struct stat input;
            file_identity keys;
            if (plans[index].exists && fstat(STDIN_FILENO, &input) == 0) {
                keys.dev = input.st_dev;
                keys.ino = input.st_ino;
                keys.device = S_ISCHR(input.st_mode);
                if (same_file(keys, plans[index].identity))
                    return refuse(given(index) + " is standard input, where veldran reads its "
                                  "keys; give the output a file of its own");
            }
        }
        return true;
    }

    // Asked last, so no one answers a question for a start that would fail.
    bool ask_about_takes(const take_question& may_replace)
    {
        for (int index = 0; index < count; ++index) {
            if (outputs[index]->path.empty() || !plans[index].earlier_take)
                continue;
            setup_result answer = may_replace(*outputs[index]);
            if (!answer.ok)
                return refuse(answer.problem);
        }
        return true;
    }

    bool open_all(const take_question& may_replace, const recording_start& start_recording)
    {
        for (int index = 0; index < count; ++index)
            if (!outputs[index]->path.empty() && !check(index))
                return false;
        if (!check_each_is_its_own() || !ask_about_takes(may_replace))
            return false;
        for (int index = 0; index < count; ++index) {
            planned_output& plan = plans[index];
            if (outputs[index]->path.empty() || plan.exists)
                continue;
            // Exclusive: should another name made just now have become the
            // same file, this one fails rather than sharing it.
            outputs[index]->fd = open(plan.target.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (outputs[index]->fd < 0)
                return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
            plan.created = true;
        }
        // The earlier takes the user let go last: a failure in any other
        // file leaves them whole.
        for (bool takes : {false, true})
            for (int index = 0; index < count; ++index)
                if (outputs[index]->holds_takes && outputs[index]->fd >= 0 &&
                    plans[index].earlier_take == takes && !start(index, start_recording))
                    return false;
        for (int index = 0; index < count; ++index)
            if (!outputs[index]->holds_takes && plans[index].regular && !empty(index))
                return false;
        return true;
    }

    bool empty(int index)
    {
        if (ftruncate(outputs[index]->fd, 0) != 0)
            return refuse("cannot empty the " + file_name(index) + ": " + strerror(errno));
        return true;
    }

    bool start(int index, const recording_start& start_recording)
    {
        if (plans[index].regular && !empty(index))
            return false;
        setup_result started = start_recording(*outputs[index]);
        return started.ok || refuse(started.problem);
    }
};

}  // namespace

setup_result open_outputs(output_files& outputs, const take_question& may_replace,
                          const recording_start& start_recording)
{
    opening run{{&outputs.trace, &outputs.screen, &outputs.wav, &outputs.vgm}, {}, {}};
    run.open_all(may_replace, start_recording);
    return run.result;
}

setup_result fill_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, as those below are open.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return failed(std::string("cannot open /dev/null for the closed descriptor ") +
                          std::to_string(fd) + ": " + strerror(errno));
    }
    return succeeded();
}

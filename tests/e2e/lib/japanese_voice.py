"""Open JTalk's voice for the tests, fetched from Debian's contrib area
through an apt configuration of the test's own, so the machine's apt
sources (main only, often) stay as they are, and unpacked into a folder of
the test's own instead of being installed. Open JTalk and its dictionary
come from main through scripts/setup.sh.

The speech-dispatcher configuration and command the game ships for Open
JTalk are taken from the source tree and made to use that voice."""

import glob
import os
import shutil
import subprocess

VOICE_PACKAGE = "hts-voice-nitech-jp-atr503-m001"
VOICE_FILE = "usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice"
SOURCES = ("deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
           "http://deb.debian.org/debian bookworm contrib\n")
DICTIONARY = "/var/lib/mecab/dic/open-jtalk/naist-jdic"
OPEN_JTALK = "/usr/bin/open_jtalk"

SOURCE_TREE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
SHIPPED = os.path.join(SOURCE_TREE, "packaging", "speech-dispatcher")
MODULE = "open-jtalk-generic"
INSTALLED_COMMAND = "/usr/libexec/zelvane/open-jtalk-say"
INSTALLED_VOICE = "/" + VOICE_FILE

FETCH_TIMEOUT = 120.0


class Unavailable(Exception):
    """The machine cannot have the voice: no network, or Open JTalk is not
    installed."""


def machine_lacks():
    for path in (OPEN_JTALK, DICTIONARY, "/usr/share/keyrings/debian-archive-keyring.gpg"):
        if not os.path.exists(path):
            return "%s is missing (scripts/setup.sh installs it)" % path
    return None


def _apt(folder, *args):
    options = [
        "-o", "Dir::Etc::SourceList=" + os.path.join(folder, "sources.list"),
        "-o", "Dir::Etc::SourceParts=-",
        "-o", "Dir::State::Lists=" + os.path.join(folder, "lists"),
        "-o", "Dir::Cache=" + os.path.join(folder, "cache"),
        # apt's download user cannot write into the test's folders.
        "-o", "APT::Sandbox::User=root",
        "-o", "Acquire::Retries=1",
        "-o", "Acquire::http::Timeout=20",
    ]
    try:
        return subprocess.run(["apt-get", "-q"] + options + list(args), cwd=folder, capture_output=True,
                              text=True, timeout=FETCH_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Unavailable("apt-get %s took over %.0f s" % (args[0], FETCH_TIMEOUT))


def fetch_voice(folder):
    """The voice file, unpacked under `folder`; kept there for the next run."""
    reason = machine_lacks()
    if reason:
        raise Unavailable(reason)
    voice = os.path.join(folder, "root", VOICE_FILE)
    if os.path.exists(voice):
        return voice
    for name in ("lists/partial", "cache/archives/partial", "root"):
        os.makedirs(os.path.join(folder, name), exist_ok=True)
    with open(os.path.join(folder, "sources.list"), "w") as f:
        f.write(SOURCES)
    update = _apt(folder, "update")
    # apt-get update ends well even when no index could be fetched; the
    # download then finds no package.
    download = _apt(folder, "download", VOICE_PACKAGE)
    packages = glob.glob(os.path.join(folder, VOICE_PACKAGE + "_*.deb"))
    if download.returncode != 0 or not packages:
        raise Unavailable("cannot fetch %s from deb.debian.org (no network?): %s %s" % (
            VOICE_PACKAGE, (update.stdout + update.stderr)[-300:], download.stderr[-300:]))
    unpacked = os.path.join(folder, "unpacking")
    shutil.rmtree(unpacked, ignore_errors=True)
    result = subprocess.run(["dpkg-deb", "-x", packages[0], unpacked], capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(os.path.join(unpacked, VOICE_FILE)):
        raise RuntimeError("%s did not unpack to %s: %s" % (packages[0], VOICE_FILE, result.stderr))
    shutil.rmtree(os.path.join(folder, "root"))
    os.rename(unpacked, os.path.join(folder, "root"))
    return voice


def module_configuration(voice):
    """The shipped module configuration, running the shipped command from
    the source tree with `voice`. Fails when the configuration no longer
    names the installed command and voice, which is what it is installed
    with."""
    with open(os.path.join(SHIPPED, MODULE + ".conf"), encoding="utf-8") as f:
        text = f.read()
    for installed in (INSTALLED_COMMAND, INSTALLED_VOICE):
        if installed not in text:
            raise AssertionError("the shipped %s.conf does not name %s" % (MODULE, installed))
    return text.replace(INSTALLED_COMMAND, os.path.join(SHIPPED, "open-jtalk-say")).replace(INSTALLED_VOICE, voice)


def say_command(voice):
    """The shipped command, as the module runs it, at the normal speed."""
    return [os.path.join(SHIPPED, "open-jtalk-say"), "100", voice]

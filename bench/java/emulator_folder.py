"""A fresh working folder for a headless emulator run of the Java benches: the language
package beside it, a user settings file that keeps the emulator open after a MIDlet's end,
and the environment that points the emulator at that home, offscreen and without sound."""
import os
import shutil
import tempfile


def prepare(package):
    """The folder (the caller removes it) and the environment to start the emulator with."""
    work = tempfile.mkdtemp()
    home = os.path.join(work, 'home')
    os.makedirs(os.path.join(home, '.config', 'Orvel'))
    with open(os.path.join(home, '.config', 'Orvel', 'Z7K4 SDK.ini'), 'w') as f:
        f.write('[General]\nClose_On_Debug=0\n')
    shutil.copy(package, os.path.join(work, 'A_package.ppm'))
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM='offscreen', Z7K4_AUDIO='null')
    env.pop('XDG_CONFIG_HOME', None)
    return work, env

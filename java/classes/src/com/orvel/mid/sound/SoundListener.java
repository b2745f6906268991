package com.orvel.mid.sound;

/** Told when a sound has ended. */
public interface SoundListener {
    /** The sound's state changed; event is Sound.SOUND_STOPPED when it ended. */
    void soundStateChanged(Sound sound, int event);
}

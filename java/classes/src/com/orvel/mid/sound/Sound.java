package com.orvel.mid.sound;

/**
 * A note or an over-the-air ringing tone, played by the handset's tone player. One sound
 * plays at a time: playing one replaces the one before.
 */
public class Sound {
    public static final int FORMAT_TONE = 1;
    public static final int SOUND_PLAYING = 0;
    public static final int SOUND_STOPPED = 1;

    private static final int KIND_NOTE = 0;
    private static final int KIND_DATA = 1;

    private static Sound current;
    private static Thread listenerThread;

    private int kind;
    private int note;
    private int duration;
    private byte[] data;
    private SoundListener listener;
    private int state = SOUND_STOPPED;

    /** A note by its index in the note table (0 a pause, 1 a1 up to 39 b4) lasting duration ms. */
    public Sound(int note, long duration) {
        init(note, duration);
    }

    /** A ringing tone in the over-the-air format. */
    public Sound(byte[] data, int type) {
        init(data, type);
    }

    private void init(int note, long duration) {
        if (duration <= 0) {
            throw new IllegalArgumentException();
        }
        kind = KIND_NOTE;
        this.note = note;
        this.duration = duration > Integer.MAX_VALUE ? Integer.MAX_VALUE : (int) duration;
        data = null;
    }

    private void init(byte[] data, int type) {
        if (data == null) {
            throw new NullPointerException();
        }
        if (type != FORMAT_TONE) {
            throw new IllegalArgumentException();
        }
        kind = KIND_DATA;
        this.data = data;
    }

    /** Plays the sound loop times; 0 repeats it until stop. */
    public void play(int loop) {
        if (loop < 0) {
            throw new IllegalArgumentException();
        }
        synchronized (Sound.class) {
            if (current != null && current != this) {
                current.state = SOUND_STOPPED;
            }
            current = this;
            state = SOUND_PLAYING;
            if (listener != null) {
                startListener();
            }
        }
        if (kind == KIND_NOTE) {
            playNote0(note, duration, loop);
        } else {
            play0(data, data.length, loop);
        }
    }

    public void stop() {
        synchronized (Sound.class) {
            if (current != this) {
                return;
            }
            state = SOUND_STOPPED;
        }
        stop0();
    }

    /** Gain 0 (silent) to 255. */
    public void setGain(int gain) {
        if (gain < 0 || gain > 255) {
            throw new IllegalArgumentException();
        }
        setGain0(gain);
    }

    public int getGain() {
        return getGain0();
    }

    public int getState() {
        return state;
    }

    /** The listener told when this sound ends; null removes it. */
    public void setSoundListener(SoundListener listener) {
        this.listener = listener;
        synchronized (Sound.class) {
            if (listener == null && current == this && listenerThread != null) {
                listenerThread = null;
                soundListenerDestroy0();
            }
        }
    }

    private static void startListener() {
        if (listenerThread != null) {
            return;
        }
        listenerThread = new Thread() {
            public void run() {
                while (soundListenerWait0() == 0) {
                    Sound s;
                    synchronized (Sound.class) {
                        s = current;
                        if (s != null) {
                            s.state = SOUND_STOPPED;
                        }
                    }
                    if (s != null && s.listener != null) {
                        s.listener.soundStateChanged(s, SOUND_STOPPED);
                    }
                }
            }
        };
        listenerThread.start();
    }

    private static native void playNote0(int note, int duration, int loops);
    private static native void play0(byte[] data, int length, int loops);
    private static native void stop0();
    private static native void setGain0(int gain);
    private static native int getGain0();
    private static native int soundListenerWait0();
    private static native void soundListenerDestroy0();
}

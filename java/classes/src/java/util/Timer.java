package java.util;

public class Timer {
    // Tasks by next execution time; the thread runs them in order.
    private final Vector queue = new Vector();
    private boolean cancelled;
    private boolean threadStarted;

    public Timer() {
    }

    public void schedule(TimerTask task, long delay) {
        if (delay < 0) {
            throw new IllegalArgumentException("Negative delay.");
        }
        add(task, System.currentTimeMillis() + delay, 0);
    }

    public void schedule(TimerTask task, Date time) {
        add(task, time.getTime(), 0);
    }

    public void schedule(TimerTask task, long delay, long period) {
        if (delay < 0) {
            throw new IllegalArgumentException("Negative delay.");
        }
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        add(task, System.currentTimeMillis() + delay, -period);
    }

    public void schedule(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        add(task, firstTime.getTime(), -period);
    }

    public void scheduleAtFixedRate(TimerTask task, long delay, long period) {
        if (delay < 0) {
            throw new IllegalArgumentException("Negative delay.");
        }
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        add(task, System.currentTimeMillis() + delay, period);
    }

    public void scheduleAtFixedRate(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        add(task, firstTime.getTime(), period);
    }

    public void cancel() {
        synchronized (queue) {
            cancelled = true;
            queue.removeAllElements();
            queue.notifyAll();
        }
    }

    private void add(TimerTask task, long time, long period) {
        if (time < 0) {
            throw new IllegalArgumentException("Illegal execution time.");
        }
        synchronized (queue) {
            if (cancelled) {
                throw new IllegalStateException("Timer already cancelled.");
            }
            synchronized (task.lock) {
                if (task.state != TimerTask.VIRGIN) {
                    throw new IllegalStateException("Task already scheduled or cancelled");
                }
                task.nextExecutionTime = time;
                task.period = period;
                task.state = TimerTask.SCHEDULED;
            }
            insert(task);
            if (!threadStarted) {
                threadStarted = true;
                Thread t = new Thread() {
                    public void run() {
                        mainLoop();
                    }
                };
                t.start();
            }
            queue.notifyAll();
        }
    }

    private void insert(TimerTask task) {
        int i = 0;
        while (i < queue.size() && ((TimerTask) queue.elementAt(i)).nextExecutionTime <= task.nextExecutionTime) {
            i++;
        }
        queue.insertElementAt(task, i);
    }

    private void mainLoop() {
        for (;;) {
            TimerTask task;
            synchronized (queue) {
                while (queue.isEmpty() && !cancelled) {
                    try {
                        queue.wait();
                    } catch (InterruptedException e) {
                        // look again
                    }
                }
                if (cancelled) {
                    return;
                }
                task = (TimerTask) queue.elementAt(0);
                long wait = 0;
                synchronized (task.lock) {
                    if (task.state == TimerTask.CANCELLED) {
                        queue.removeElementAt(0);
                        continue;
                    }
                    long now = System.currentTimeMillis();
                    if (task.nextExecutionTime > now) {
                        wait = task.nextExecutionTime - now;
                    } else {
                        queue.removeElementAt(0);
                        task.lastExecutionTime = task.nextExecutionTime;
                        if (task.period == 0) {
                            task.state = TimerTask.EXECUTED;
                        } else {
                            task.nextExecutionTime = task.period < 0 ? now - task.period
                                                                     : task.nextExecutionTime + task.period;
                            insert(task);
                        }
                    }
                }
                if (wait > 0) {
                    try {
                        queue.wait(wait);
                    } catch (InterruptedException e) {
                        // look again
                    }
                    continue;
                }
            }
            try {
                task.run();
            } catch (RuntimeException e) {
                // An exception in a task ends the timer, as the thread would die.
                cancel();
                throw e;
            }
        }
    }
}

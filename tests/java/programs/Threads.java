// Threads with monitors, wait and notify, sleep, join and priorities; the output order is fixed
// by the synchronisation, not by the scheduler.
public class Threads {
    static class Counter {
        private int value;
        synchronized void add(int k) { value += k; }
        synchronized int get() { return value; }
    }

    static class Queue {
        private int[] items = new int[4];
        private int head, count;

        synchronized void put(int v) throws InterruptedException {
            while (count == items.length) wait();
            items[(head + count) % items.length] = v;
            count++;
            notifyAll();
        }

        synchronized int take() throws InterruptedException {
            while (count == 0) wait();
            int v = items[head];
            head = (head + 1) % items.length;
            count--;
            notifyAll();
            return v;
        }
    }

    static Object lock = new Object();
    static StringBuffer runOrder = new StringBuffer();

    // run() itself synchronized: the new thread must wait for the monitor main holds.
    static class SyncRun extends Thread {
        public synchronized void run() {
            runOrder.append("r");
        }
    }
    static int turn = 0;

    public static void main(String[] args) throws Exception {
        final Counter c = new Counter();
        Thread[] ts = new Thread[5];
        for (int i = 0; i < ts.length; i++) {
            final int id = i;
            ts[i] = new Thread() {
                public void run() {
                    for (int k = 0; k < 2000; k++) c.add(id + 1);
                }
            };
        }
        for (int i = 0; i < ts.length; i++) ts[i].start();
        for (int i = 0; i < ts.length; i++) ts[i].join();
        System.out.println("counter " + c.get());
        System.out.println("alive after join " + ts[0].isAlive());

        final Queue q = new Queue();
        Thread producer = new Thread(new Runnable() {
            public void run() {
                try {
                    for (int i = 1; i <= 50; i++) q.put(i * i);
                    q.put(-1);
                } catch (InterruptedException e) {
                    System.out.println("interrupted");
                }
            }
        });
        producer.start();
        long sum = 0;
        int n = 0;
        for (;;) {
            int v = q.take();
            if (v < 0) break;
            sum += v;
            n++;
        }
        producer.join();
        System.out.println("consumed " + n + " sum " + sum);

        // Strict alternation through one lock.
        final StringBuffer order = new StringBuffer();
        Thread[] ring = new Thread[3];
        for (int i = 0; i < 3; i++) {
            final int me = i;
            ring[i] = new Thread() {
                public void run() {
                    for (int round = 0; round < 4; round++) {
                        synchronized (lock) {
                            while (turn % 3 != me) {
                                try {
                                    lock.wait();
                                } catch (InterruptedException e) {
                                    return;
                                }
                            }
                            order.append(me);
                            turn++;
                            lock.notifyAll();
                        }
                    }
                }
            };
            ring[i].start();
        }
        for (int i = 0; i < 3; i++) ring[i].join();
        System.out.println("order " + order);

        long t0 = System.currentTimeMillis();
        Thread.sleep(50);
        long slept = System.currentTimeMillis() - t0;
        System.out.println("slept enough " + (slept >= 45));

        synchronized (lock) {
            long w0 = System.currentTimeMillis();
            lock.wait(30);
            System.out.println("timed wait returned " + (System.currentTimeMillis() - w0 >= 25));
        }

        try {
            lock.notify();
        } catch (IllegalMonitorStateException e) {
            System.out.println("IllegalMonitorStateException");
        }
        try {
            ts[0].start();
        } catch (IllegalThreadStateException e) {
            System.out.println("IllegalThreadStateException");
        }

        final int[] box = new int[1];
        Thread sleeper = new Thread() {
            public void run() {
                try {
                    Thread.sleep(30);
                } catch (InterruptedException e) {
                    return;
                }
                box[0] = 7;
            }
        };
        sleeper.setPriority(Thread.MAX_PRIORITY);
        sleeper.start();
        sleeper.join();
        System.out.println("after sleeper " + box[0] + " priority " + sleeper.getPriority());

        // A nested monitor held across calls, re-entered.
        synchronized (c) {
            synchronized (c) {
                c.add(1);
            }
        }
        System.out.println("reentrant " + c.get());
        SyncRun sr = new SyncRun();
        synchronized (sr) {
            sr.start();
            Thread.sleep(20);
            runOrder.append("m");
        }
        sr.join();
        System.out.println("synchronized run " + runOrder);

        // Many short threads, a few alive at a time.
        final Counter many = new Counter();
        Thread[] batch = new Thread[8];
        for (int i = 0; i < 400; i++) {
            if (batch[i % 8] != null) batch[i % 8].join();
            batch[i % 8] = new Thread() {
                public void run() { many.add(1); }
            };
            batch[i % 8].start();
        }
        for (int i = 0; i < 8; i++) batch[i].join();
        System.out.println("many threads " + many.get() + " active " + (Thread.activeCount() >= 1));
        Thread.yield();
        System.out.println("current " + (Thread.currentThread() != null));
    }
}

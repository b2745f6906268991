// Sieve of Eratosthenes, many times over.
public class Sieve {
    public static void main(String[] args) {
        int n = 200000, count = 0;
        boolean[] composite = new boolean[n + 1];
        for (int round = 0; round < 160; round++) {
            for (int i = 0; i <= n; i++) composite[i] = false;
            count = 0;
            for (int i = 2; i <= n; i++) {
                if (!composite[i]) {
                    count++;
                    for (int j = i + i; j <= n; j += i) composite[j] = true;
                }
            }
        }
        System.out.println("primes " + count);
    }
}

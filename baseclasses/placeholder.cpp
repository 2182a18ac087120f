// Keeps an archive non-empty while its sources are being written.

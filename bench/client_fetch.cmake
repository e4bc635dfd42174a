# Fetch speed of the client library against a plain SQLite loop.
cpp_bench(client_fetch_bench clntsh)

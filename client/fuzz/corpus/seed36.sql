/* comment */ select -- line
 1 from dual
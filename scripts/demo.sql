-- SPDX-License-Identifier: Apache-2.0
-- A small shop database with the faults a health check should find:
-- duplicate indexes, a large table whose foreign key has no index, a table
-- without a primary key, a serial column far into its range, a table taken
-- out of autovacuum that is full of dead rows, and some statement history.
create database shop;
\connect shop

create extension pg_stat_statements;

create table customers (
  id bigserial primary key,
  email text not null,
  name text not null,
  created_at timestamptz not null default now()
);
-- Two migrations added the same index under different names.
create index customers_email_idx on customers (email);
create index customers_email_lookup on customers (email);

create table orders (
  id serial primary key,
  customer_id bigint not null references customers,
  placed_at timestamptz not null,
  total numeric(10, 2) not null
);
create index orders_customer_idx on orders (customer_id);

-- Large, and nothing indexes order_id: every delete of an order scans it.
create table order_items (
  id bigserial primary key,
  order_id int not null references orders,
  sku text not null,
  qty int not null,
  price numeric(10, 2) not null
);

-- Loaded by an import job that never declared a key.
create table audit_log (
  at timestamptz not null default now(),
  actor text not null,
  action text not null
);

-- An integer serial that has already used more than 40% of its range.
create table invoices (
  id serial primary key,
  order_id int not null,
  issued_at timestamptz not null default now()
);
alter sequence invoices_id_seq restart with 900000000;

-- Someone switched autovacuum off for this busy cache table.
create table session_cache (
  id bigserial primary key,
  token text not null,
  payload text not null,
  expires_at timestamptz not null
) with (autovacuum_enabled = false);

insert into customers (email, name)
  select 'customer' || g || '@example.com', 'Customer ' || g from generate_series(1, 2000) g;
insert into orders (customer_id, placed_at, total)
  select 1 + g % 2000, now() - g * interval '7 minutes', (g % 500) + 0.99 from generate_series(1, 20000) g;
insert into order_items (order_id, sku, qty, price)
  select 1 + g % 20000, 'SKU-' || g % 700, 1 + g % 4, (g % 90) + 0.50 from generate_series(1, 60000) g;
insert into audit_log (actor, action)
  select 'user' || g % 50, case when g % 3 = 0 then 'logout' else 'login' end from generate_series(1, 5000) g;
insert into invoices (order_id) select g from generate_series(1, 100) g;
insert into session_cache (token, payload, expires_at)
  select md5(g::text), repeat('x', 100), now() + interval '1 hour' from generate_series(1, 40000) g;
-- Expired sessions go, their rows stay behind as dead rows.
delete from session_cache where id % 4 <> 0;
analyze;

-- Everyday traffic for pg_stat_statements to report.
\o /dev/null
select count(*) from orders where customer_id = 42;
select count(*) from orders where customer_id = 1042;
select c.email, sum(o.total) from customers c join orders o on o.customer_id = c.id
  group by c.email order by 2 desc limit 10;
select * from order_items where order_id = 17;
select * from order_items where order_id = 4711;
select sku, sum(qty) from order_items group by sku order by 2 desc limit 20;
select count(*) from session_cache where expires_at > now();
select actor, count(*) from audit_log group by actor;
\o

-- SPDX-License-Identifier: Apache-2.0
-- A while of the shop's work between two snapshots: new orders and their
-- items, invoices drawn from the serial far into its range, a checkout that
-- was rolled back, a report that sorts on disk, the everyday statements
-- again; and the DBA's: one fix of the first snapshot applied, work_mem
-- raised for the reports, and a migration that added an index twice.
\connect shop
alter table session_cache reset (autovacuum_enabled);
create index orders_customer_id_idx on orders (customer_id);
insert into orders (customer_id, placed_at, total)
  select 1 + g % 2000, now() - g * interval '1 minute', (g % 300) + 0.99 from generate_series(1, 5000) g;
insert into order_items (order_id, sku, qty, price)
  select 20000 + 1 + g % 5000, 'SKU-' || g % 700, 1 + g % 3, (g % 90) + 0.50 from generate_series(1, 30000) g;
insert into invoices (order_id) select 20000 + g from generate_series(1, 5000) g;

begin;
delete from order_items where order_id = 17;
rollback;

\o /dev/null
set work_mem = '64kB';
select sku, qty, price from order_items order by price desc, sku;
reset work_mem;
select count(*) from orders where customer_id = 42;
select c.email, sum(o.total) from customers c join orders o on o.customer_id = c.id
  group by c.email order by 2 desc limit 10;
select sku, sum(qty) from order_items group by sku order by 2 desc limit 20;
\o

alter system set work_mem = '16MB';
select pg_reload_conf();
-- The collector's next session starts after the server has read the change.
select pg_sleep(1);
